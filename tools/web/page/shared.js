// What every part of the checker page uses: its elements by id, an element
// made with its text, a text box that is hidden while it has nothing to say,
// a failure in words, links that save bytes the page made, and what the
// page has done, for whoever inspects it.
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

// For whoever inspects the page (the browser test, the pack benchmark): the
// figures the parts of the page leave as they finish (how long the last
// ones took, the last answers) and how many of each thing finished (checks,
// mends, packs, packMends), the counts also on the body's data attributes
// for a test to wait on. Written only through note and count.
const seen = { checks: 0 };
function note(figures) { Object.assign(seen, figures); }
function count(name, figures) {
  note(figures || {});
  seen[name] = (seen[name] || 0) + 1;
  document.body.dataset[name] = String(seen[name]);
}

export const Page = { byId: byId, element: element, showText: showText, failureText: failureText, downloadLink: downloadLink,
         dropLinks: dropLinks, seen: seen, note: note, count: count };
