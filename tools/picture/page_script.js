"use strict";
// The drive's picture, its controls and its timeline. Drive.show(D) draws one
// drive's data (as PageData writes it) and may be called again with another;
// the controls and the clock are set up once.
const Drive = (function () {
const car = document.getElementById("car"), cg = car.getContext("2d");
const strip = document.getElementById("strip"), sg = strip.getContext("2d");
const slider = document.getElementById("time"), clock = document.getElementById("clock");
const play = document.getElementById("play"), slowBox = document.getElementById("slow");
const litText = document.getElementById("lit"), stageText = document.getElementById("stage");
let D = null, END = 0, FRAMES = [], t = 0, playing = false, last = null;
let bodies = null, labelsAt = [], stripBase = null, plotWidth = 0;

// The plugin's record holds from a frame's drawing until the next one.
function frameAt(ms) {
  let lo = 0, hi = FRAMES.length - 1, found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (FRAMES[mid][0] <= ms) { found = mid; lo = mid + 1; } else { hi = mid - 1; }
  }
  return found;
}

// The bodies never change: drawn once, then copied into every picture.
function drawBodies() {
  bodies = document.createElement("canvas");
  bodies.width = car.width; bodies.height = car.height;
  const g = bodies.getContext("2d");
  g.fillStyle = D.background; g.fillRect(0, 0, bodies.width, bodies.height);
  g.fillStyle = "#e8eaed"; g.font = "bold 16px sans-serif";
  g.fillText(D.title, 4, 18);
  g.fillStyle = "#9aa0a6"; g.font = "12px sans-serif";
  g.fillText(D.subtitle, 4, 36);
  D.views.forEach(function (v) {
    g.fillStyle = D.panel; g.fillRect(v.l, v.t, v.w, v.h);
    g.fillStyle = "#9aa0a6"; g.font = "12px sans-serif"; g.fillText(v.title, v.l + 8, v.t + 15);
    g.fillStyle = D.body;
    const p = v.pts;
    if (D.tris.length > 0) {
      g.lineWidth = 0.6;  // the outline closes the hairline seams between triangles
      // The shade grows with nearness, so the triangles of one shade follow
      // each other in the order: each such run is one path, filled and
      // outlined at once (a real car has thousands of triangles).
      for (let k = 0; k + 1 < v.order.length;) {
        const shade = v.order[k + 1], level = Math.round(150 + 0.65 * shade);
        g.fillStyle = g.strokeStyle = "rgb(" + level + "," + (level + 3) + "," + (level + 6) + ")";
        g.beginPath();
        for (; k + 1 < v.order.length && v.order[k + 1] === shade; k += 2) {
          const i = 3 * v.order[k], a = 2 * D.tris[i], b = 2 * D.tris[i + 1], c = 2 * D.tris[i + 2];
          g.moveTo(p[a], p[a + 1]); g.lineTo(p[b], p[b + 1]); g.lineTo(p[c], p[c + 1]); g.closePath();
        }
        g.fill(); g.stroke();
      }
    } else {
      for (let i = 0; i + 1 < p.length; i += 2) g.fillRect(p[i] - 1, p[i + 1] - 1, 2, 2);
    }
  });
}

// Names beside the discs where they fit: below, above, right or left of
// their disc, clear of every disc and of the names already placed.
function placeLabels() {
  const placed = [], discs = [], r = D.radius;
  cg.font = "10px sans-serif";
  D.nodes.forEach(function (n) {
    if (n) n.at.forEach(function (p) { discs.push([p[0] - r - 2, p[1] - r - 2, p[0] + r + 2, p[1] + r + 2]); });
  });
  const clear = function (b) {
    return discs.concat(placed.map(function (l) { return l.box; })).every(function (o) {
      return b[2] <= o[0] || b[0] >= o[2] || b[3] <= o[1] || b[1] >= o[3];
    });
  };
  D.nodes.forEach(function (n) {
    if (!n) return;
    const w = cg.measureText(n.name).width;
    n.at.forEach(function (p, k) {
      const v = D.views[k];
      const spots = [[p[0] - w / 2, p[1] + r + 13], [p[0] - w / 2, p[1] - r - 5],
                     [p[0] + r + 5, p[1] + 4], [p[0] - r - 5 - w, p[1] + 4]];
      for (const s of spots) {
        const box = [s[0] - 2, s[1] - 10, s[0] + w + 2, s[1] + 3];
        const inside = box[0] >= v.l && box[2] <= v.l + v.w && box[1] >= v.t + 20 && box[3] <= v.t + v.h;
        if (inside && clear(box)) { placed.push({ text: n.name, x: s[0], y: s[1], box: box }); return; }
      }
    });
  });
  return placed;
}

function drawCar(mask) {
  cg.drawImage(bodies, 0, 0);
  const r = D.radius;
  // Halos first, then names, then the discs on top, so that a disc's centre
  // always shows the node's own state.
  D.nodes.forEach(function (n, row) {
    if (!n || !(mask & (1 << row))) return;
    n.at.forEach(function (p) {
      const halo = cg.createRadialGradient(p[0], p[1], r, p[0], p[1], 3 * r);
      halo.addColorStop(0, n.colour + "cc"); halo.addColorStop(1, n.colour + "00");
      cg.fillStyle = halo; cg.beginPath(); cg.arc(p[0], p[1], 3 * r, 0, 2 * Math.PI); cg.fill();
    });
  });
  cg.font = "10px sans-serif";
  labelsAt.forEach(function (l) {
    cg.fillStyle = "rgba(20, 23, 27, 0.8)"; cg.fillRect(l.box[0], l.box[1], l.box[2] - l.box[0], l.box[3] - l.box[1]);
    cg.fillStyle = "#e8eaed"; cg.fillText(l.text, l.x, l.y);
  });
  D.nodes.forEach(function (n, row) {
    if (!n) return;
    const lit = (mask & (1 << row)) !== 0;
    n.at.forEach(function (p) {
      cg.beginPath(); cg.arc(p[0], p[1], r, 0, 2 * Math.PI);
      cg.fillStyle = lit ? n.colour : D.dark; cg.fill();
      cg.lineWidth = 1.5; cg.strokeStyle = lit ? "#ffffff" : "#8a9096"; cg.stroke();
    });
  });
}

// The timeline as in the terminal: one row per node, lit runs in colour, the events.
const LABELS = 110, PITCH = 22, TOP = 30;
function xOf(ms) { return LABELS + plotWidth * ms / Math.max(END, 1); }
function drawStripBase() {
  stripBase = document.createElement("canvas");
  stripBase.width = strip.width; stripBase.height = strip.height;
  const g = stripBase.getContext("2d");
  g.fillStyle = "#ffffff"; g.fillRect(0, 0, strip.width, strip.height);
  g.font = "12px sans-serif";
  D.rows.forEach(function (name, row) {
    const y = TOP + PITCH * row;
    g.fillStyle = "#202124"; g.fillText(name, 4, y + 13);
    g.fillStyle = "#e6e6e6"; g.fillRect(LABELS, y, plotWidth, 18);
    g.fillStyle = D.nodes[row] ? D.nodes[row].colour : "#888888";
    for (let i = 0; i < FRAMES.length; ++i) {
      if (!(FRAMES[i][1] & (1 << row))) continue;
      const end = i + 1 < FRAMES.length ? FRAMES[i + 1][0] : END;
      g.fillRect(xOf(FRAMES[i][0]), y, Math.max(xOf(end) - xOf(FRAMES[i][0]), 0.5), 18);
    }
  });
  const bottom = TOP + PITCH * D.rows.length;
  g.fillStyle = "#202124"; g.strokeStyle = "#202124"; g.setLineDash([3, 3]);
  let lastLabel = -1e9, line = 0;
  D.events.forEach(function (e) {
    const x = xOf(e[0]);
    line = x - lastLabel < 80 ? 1 - line : 0; lastLabel = x;
    g.beginPath(); g.moveTo(x, 4 + 12 * line); g.lineTo(x, bottom); g.stroke();
    g.fillText(e[1] + " " + e[0], x + 3, 12 + 12 * line);
  });
  g.setLineDash([]);
  g.beginPath(); g.moveTo(LABELS, bottom + 4); g.lineTo(LABELS + plotWidth, bottom + 4); g.stroke();
  const step = [50, 100, 200, 250, 500, 1000, 2000, 5000, 10000].find(function (s) { return END / s <= 12; }) || 20000;
  g.textAlign = "center";
  for (let ms = 0; ms <= END; ms += step) {
    g.beginPath(); g.moveTo(xOf(ms), bottom + 4); g.lineTo(xOf(ms), bottom + 9); g.stroke();
    g.fillText(String(ms), xOf(ms), bottom + 22);
  }
  g.textAlign = "start"; g.fillText("ms", 4, bottom + 22);
}

function render() {
  if (!D) return;
  const frame = frameAt(t), mask = frame < 0 ? 0 : FRAMES[frame][1];
  drawCar(mask);
  sg.drawImage(stripBase, 0, 0);
  if (FRAMES.length > 0) {
    sg.strokeStyle = "#000000"; sg.lineWidth = 2;
    sg.beginPath(); sg.moveTo(xOf(t), TOP - 4); sg.lineTo(xOf(t), TOP + PITCH * D.rows.length); sg.stroke();
  }
  slider.value = String(Math.round(t));
  clock.textContent = Math.floor(t) + " ms";
  const names = D.rows.filter(function (name, row) { return mask & (1 << row); });
  litText.textContent = names.length ? "lit: " + names.join(", ") : "all dark";
  if (D.stages.length > 0) {
    const stage = frame < 0 ? 1 : FRAMES[frame][2];
    stageText.textContent = "stage " + stage + " of " + D.stages.length + ": " + D.stages[stage - 1];
  } else {
    stageText.textContent = "";
  }
  play.textContent = playing ? "Pause" : "Play";
}

function tick(now) {
  if (playing && last !== null && END > 0) {
    t += (now - last) * (slowBox.checked ? 0.1 : 1);
    if (t >= END) t %= END;
  }
  last = now;
  render();
  requestAnimationFrame(tick);
}

// "#t=650" shows 650 ms of the drive and holds it there.
function fromAddress() {
  const m = /(?:^#|&)t=(\d+(?:\.\d+)?)/.exec(location.hash);
  if (!m) return;
  t = Math.min(Number(m[1]), END);
  playing = false;
}

function show(data) {
  D = data; END = D.end; FRAMES = D.frames;
  car.width = D.size[0]; car.height = D.size[1];
  strip.width = D.strip[0]; strip.height = D.strip[1];
  plotWidth = strip.width - LABELS - 20;
  drawBodies();
  labelsAt = placeLabels();
  drawStripBase();
  slider.max = String(END);
  const still = FRAMES.length === 0;
  play.disabled = still; slider.disabled = still; slowBox.disabled = still;
  if (t > END) t = 0;
  playing = !still;
  fromAddress();
  render();
}

slider.addEventListener("input", function () { t = Number(slider.value); playing = false; render(); });
play.addEventListener("click", function () { playing = !playing && FRAMES.length > 0; render(); });
document.addEventListener("keydown", function (e) {
  if (e.key === " " && e.target === document.body) { e.preventDefault(); play.click(); }
});
window.addEventListener("hashchange", function () { fromAddress(); render(); });
requestAnimationFrame(tick);
return { show: show };
})();
