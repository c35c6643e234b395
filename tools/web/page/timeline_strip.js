// The timeline as the terminal shows it: one row per node, its lit runs in
// the node's colour, the events marked above, the time in ms below.
// TimelineStrip.make(canvas, D) sizes the canvas for one drive's data (as
// PageData writes it), draws all of that once, and gives the function that
// shows it with a line at the instant `ms`.
const kLabelWidth = 110, kRowPitch = 22, kTop = 30;

function drawBase(D, width, height, xOf, plotWidth) {
  const frames = D.frames, end = D.end;
  const base = document.createElement("canvas");
  base.width = width; base.height = height;
  const g = base.getContext("2d");
  g.fillStyle = "#ffffff"; g.fillRect(0, 0, width, height);
  g.font = "12px sans-serif";
  D.rows.forEach(function (name, row) {
    const y = kTop + kRowPitch * row;
    g.fillStyle = "#202124"; g.fillText(name, 4, y + 13);
    g.fillStyle = "#e6e6e6"; g.fillRect(kLabelWidth, y, plotWidth, 18);
    g.fillStyle = D.nodes[row] ? D.nodes[row].colour : "#888888";
    for (let i = 0; i < frames.length; ++i) {
      if (!(frames[i][1] & (1 << row))) continue;
      const runEnd = i + 1 < frames.length ? frames[i + 1][0] : end;
      g.fillRect(xOf(frames[i][0]), y, Math.max(xOf(runEnd) - xOf(frames[i][0]), 0.5), 18);
    }
  });
  const bottom = kTop + kRowPitch * D.rows.length;
  g.fillStyle = "#202124"; g.strokeStyle = "#202124"; g.setLineDash([3, 3]);
  // A mark close after the one before takes the other of two label lines.
  let lastLabel = -1e9, line = 0;
  D.events.forEach(function (e) {
    const x = xOf(e[0]);
    line = x - lastLabel < 80 ? 1 - line : 0; lastLabel = x;
    g.beginPath(); g.moveTo(x, 4 + 12 * line); g.lineTo(x, bottom); g.stroke();
    g.fillText(e[1] + " " + e[0], x + 3, 12 + 12 * line);
  });
  g.setLineDash([]);
  g.beginPath(); g.moveTo(kLabelWidth, bottom + 4); g.lineTo(kLabelWidth + plotWidth, bottom + 4); g.stroke();
  const step = [50, 100, 200, 250, 500, 1000, 2000, 5000, 10000].find(function (s) { return end / s <= 12; }) || 20000;
  g.textAlign = "center";
  for (let ms = 0; ms <= end; ms += step) {
    g.beginPath(); g.moveTo(xOf(ms), bottom + 4); g.lineTo(xOf(ms), bottom + 9); g.stroke();
    g.fillText(String(ms), xOf(ms), bottom + 22);
  }
  g.textAlign = "start"; g.fillText("ms", 4, bottom + 22);
  return base;
}

function make(canvas, D) {
  canvas.width = D.strip[0]; canvas.height = D.strip[1];
  const plotWidth = canvas.width - kLabelWidth - 20;
  const xOf = function (ms) { return kLabelWidth + plotWidth * ms / Math.max(D.end, 1); };
  const base = drawBase(D, canvas.width, canvas.height, xOf, plotWidth);
  const g = canvas.getContext("2d");
  return function draw(ms) {
    g.drawImage(base, 0, 0);
    if (D.frames.length > 0) {
      g.strokeStyle = "#000000"; g.lineWidth = 2;
      g.beginPath(); g.moveTo(xOf(ms), kTop - 4); g.lineTo(xOf(ms), kTop + kRowPitch * D.rows.length); g.stroke();
    }
  };
}

export const TimelineStrip = { make: make };
