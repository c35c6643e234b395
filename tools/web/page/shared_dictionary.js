// The game's shared vehicle dictionary (vehicle.txd in its models folder),
// given through its own input or dropped with a car or a pack. The 3D view
// draws from it the textures a car's own dictionary lacks, as the game does;
// the verdict stays the car's own, as the plugin reads no other. It stays
// given for every car and pack row after, and the page keeps it in the
// browser's IndexedDB, so that a later visit has it too, until "Forget" is
// pressed. Where the browser keeps nothing for a page opened from disk, it
// lasts as long as the page.
import { Page } from "./shared.js";

const byId = Page.byId;
const input = byId("shared-txd"), status = byId("shared-status"), forgetButton = byId("forget-shared");
const kStore = "shared", kKey = "vehicle.txd";
let given = null;  // { name, bytes, remembered }
let changed = function () {};

// A dropped or picked file that is the shared dictionary: vehicle.txd, in any letter case.
function isShared(file) { return file.name.toLowerCase() === "vehicle.txd"; }

function opened() {
  return new Promise(function (done, fail) {
    if (!window.indexedDB) { fail(new Error("no IndexedDB")); return; }
    const request = indexedDB.open("kestrune", 1);
    request.onupgradeneeded = function () { request.result.createObjectStore(kStore); };
    request.onsuccess = function () { done(request.result); };
    request.onerror = function () { fail(request.error); };
  });
}

// One request on the store; its result, or the failure.
async function stored(mode, act) {
  const db = await opened();
  try {
    return await new Promise(function (done, fail) {
      const request = act(db.transaction(kStore, mode).objectStore(kStore));
      request.onsuccess = function () { done(request.result); };
      request.onerror = function () { fail(request.error); };
    });
  } finally {
    db.close();
  }
}

function showStatus() {
  status.textContent = !given ? "none given: the 3D view draws only the car's own textures"
    : given.name + " (" + Math.round(given.bytes.length / 1024) + " KB" +
      (given.remembered ? ", remembered by this browser" : ", kept while the page is open") + ")";
  forgetButton.hidden = !given;
  Page.note({ sharedDictionary: given ? { name: given.name, size: given.bytes.length, remembered: given.remembered } : null });
}

// The file as the shared dictionary, kept for later visits where the browser lets the page.
async function take(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  given = { name: file.name, bytes: bytes, remembered: false };
  try {
    await stored("readwrite", function (store) { return store.put({ name: file.name, bytes: bytes }, kKey); });
    given.remembered = true;
  } catch (failure) {
    // Kept for this visit alone.
  }
  showStatus();
}

async function forget() {
  given = null;
  try {
    await stored("readwrite", function (store) { return store.delete(kKey); });
  } catch (failure) {
    // Nothing was kept.
  }
  showStatus();
}

// What an earlier visit left; the page goes on without it meanwhile.
const restored = stored("readonly", function (store) { return store.get(kKey); }).then(function (kept) {
  if (kept && !given) given = { name: kept.name, bytes: kept.bytes, remembered: true };
}, function () {}).then(showStatus);

input.addEventListener("change", function () {
  const file = input.files[0];
  if (file) take(file).then(function () { input.value = ""; changed(); });
});
forgetButton.addEventListener("click", function () { forget().then(changed); });

export const SharedDictionary = {
  isShared: isShared,
  take: take,
  // The dictionary given ({ name, bytes }), or null, once an earlier visit's is read back.
  current: async function () { await restored; return given; },
  // `act` runs after the dictionary is given anew or forgotten.
  whenChanged: function (act) { changed = act; },
};
