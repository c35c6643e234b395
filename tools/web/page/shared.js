// What every part of the checker page uses: its elements by id, an element
// made with its text, a text box that is hidden while it has nothing to say,
// a failure in words, and links that save bytes the page made.
const Page = (function () {
"use strict";
function byId(id) { return document.getElementById(id); }
function element(tag, text, className) {
  const made = document.createElement(tag);
  if (text !== undefined) made.textContent = text;
  if (className) made.className = className;
  return made;
}
function showText(box, text) {
  box.textContent = text;
  box.hidden = text === "";
}
function failureText(failure) { return String(failure && failure.message || failure); }

// A link that saves `blob` as `name`. The blob stays in the browser until
// dropLinks lets it go, so links are dropped before new ones are made.
function downloadLink(name, blob) {
  const link = element("a", "Download " + name);
  link.href = URL.createObjectURL(blob);
  link.download = name;
  return link;
}
function dropLinks(box) {
  box.querySelectorAll("a[download]").forEach(function (link) { URL.revokeObjectURL(link.href); });
  box.textContent = "";
}
return { byId: byId, element: element, showText: showText, failureText: failureText, downloadLink: downloadLink,
         dropLinks: dropLinks };
})();

// For whoever inspects the page (the browser test, the pack benchmark): how
// many checks and packs ran, how long the last ones took, and the last
// check's answer. The parts of the page write here as they finish.
const Checker = { stats: { checks: 0, lastMs: 0, driveMs: 0 }, last: null };
