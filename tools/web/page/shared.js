// What every part of the checker page uses: its elements by id, a text box
// that is hidden while it has nothing to say, and a failure in words.
const Page = (function () {
"use strict";
function byId(id) { return document.getElementById(id); }
function showText(box, text) {
  box.textContent = text;
  box.hidden = text === "";
}
function failureText(failure) { return String(failure && failure.message || failure); }
return { byId: byId, showText: showText, failureText: failureText };
})();

// For whoever inspects the page (the browser test, the pack benchmark): how
// many checks and packs ran, how long the last ones took, and the last
// check's answer. The parts of the page write here as they finish.
const Checker = { stats: { checks: 0, lastMs: 0, driveMs: 0 }, last: null };
