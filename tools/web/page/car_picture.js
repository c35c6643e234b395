// The car's picture where the 3D view cannot be had: the drawable's shown
// triangles from above and from behind, and each light node a disc at its
// place with its name beside it, lit in its colour with a halo or dark.
// CarPicture.make(canvas, D, d) sizes the canvas for one drive's data (as
// PageData writes it) and the car's drawable (parseDrawable's), and gives the
// function that draws the car with the nodes of a frame's mask lit (bit `row`
// for the node of timeline row `row`).

// The drawable's triangles of the parts shown, as vertex indices in threes.
function shownTriangles(d) {
  const shown = [];
  if (d) d.groups.forEach(function (g) {
    if (d.parts[g.part].hidden) return;
    for (let k = g.first; k + 2 < g.first + g.count; k += 3) {
      shown.push(d.indices[k], d.indices[k + 1], d.indices[k + 2]);
    }
  });
  return shown;
}

// The bodies never change: drawn once, then copied into every picture.
function drawBodies(D, d, width, height) {
  const bodies = document.createElement("canvas");
  bodies.width = width; bodies.height = height;
  const g = bodies.getContext("2d");
  g.fillStyle = D.background; g.fillRect(0, 0, bodies.width, bodies.height);
  g.fillStyle = "#e8eaed"; g.font = "bold 16px sans-serif";
  g.fillText(D.title, 4, 18);
  g.fillStyle = "#9aa0a6"; g.font = "12px sans-serif";
  g.fillText(D.subtitle, 4, 36);
  const tris = shownTriangles(d), at = d ? d.positions : [], s = D.scale;
  D.views.forEach(function (v, view) {
    g.fillStyle = D.panel; g.fillRect(v.l, v.t, v.w, v.h);
    g.fillStyle = "#9aa0a6"; g.font = "12px sans-serif"; g.fillText(v.title, v.l + 8, v.t + 15);
    // From above y goes up the picture, from behind z does.
    const up = view === 0 ? 1 : 2;
    const x = function (i) { return v.x0 + at[3 * i] * s; };
    const y = function (i) { return v.y0 - at[3 * i + up] * s; };
    if (tris.length === 0) {
      g.fillStyle = D.body;
      for (let i = 0; 3 * i < at.length; ++i) g.fillRect(x(i) - 1, y(i) - 1, 2, 2);
      return;
    }
    // A triangle's shade grows with its nearness to the eye (from 0, the
    // farthest, to 100), so that the roof stands out from the bonnet and the
    // cabin from the boot; the shades are drawn far to near, each one path
    // filled and outlined at once (a real car has thousands of triangles).
    const nearness = new Float32Array(tris.length / 3);
    let low = Infinity, high = -Infinity;
    for (let k = 0; k < nearness.length; ++k) {
      let sum = 0;
      for (let j = 0; j < 3; ++j) sum += view === 0 ? at[3 * tris[3 * k + j] + 2] : -at[3 * tris[3 * k + j] + 1];
      nearness[k] = sum / 3;
      low = Math.min(low, nearness[k]); high = Math.max(high, nearness[k]);
    }
    const shades = [];
    for (let k = 0; k < nearness.length; ++k) {
      const shade = high > low ? Math.round(100 * (nearness[k] - low) / (high - low)) : 100;
      (shades[shade] = shades[shade] || []).push(k);
    }
    g.lineWidth = 0.6;  // the outline closes the hairline seams between triangles
    shades.forEach(function (run, shade) {
      const level = Math.round(150 + 0.65 * shade);
      g.fillStyle = g.strokeStyle = "rgb(" + level + "," + (level + 3) + "," + (level + 6) + ")";
      g.beginPath();
      run.forEach(function (k) {
        const a = tris[3 * k], b = tris[3 * k + 1], c = tris[3 * k + 2];
        g.moveTo(x(a), y(a)); g.lineTo(x(b), y(b)); g.lineTo(x(c), y(c)); g.closePath();
      });
      g.fill(); g.stroke();
    });
  });
  return bodies;
}

// Names beside the discs where they fit: below, above, right or left of
// their disc, clear of every disc and of the names already placed.
function placeLabels(g, D) {
  const placed = [], discs = [], r = D.radius;
  g.font = "10px sans-serif";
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
    const w = g.measureText(n.name).width;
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

function make(canvas, D, d) {
  canvas.width = D.size[0]; canvas.height = D.size[1];
  const g = canvas.getContext("2d");
  const bodies = drawBodies(D, d, canvas.width, canvas.height);
  const labels = placeLabels(g, D);
  const r = D.radius;
  return function draw(mask) {
    g.drawImage(bodies, 0, 0);
    // Halos first, then names, then the discs on top, so that a disc's centre
    // always shows the node's own state.
    D.nodes.forEach(function (n, row) {
      if (!n || !(mask & (1 << row))) return;
      n.at.forEach(function (p) {
        const halo = g.createRadialGradient(p[0], p[1], r, p[0], p[1], 3 * r);
        halo.addColorStop(0, n.colour + "cc"); halo.addColorStop(1, n.colour + "00");
        g.fillStyle = halo; g.beginPath(); g.arc(p[0], p[1], 3 * r, 0, 2 * Math.PI); g.fill();
      });
    });
    g.font = "10px sans-serif";
    labels.forEach(function (l) {
      g.fillStyle = "rgba(20, 23, 27, 0.8)"; g.fillRect(l.box[0], l.box[1], l.box[2] - l.box[0], l.box[3] - l.box[1]);
      g.fillStyle = "#e8eaed"; g.fillText(l.text, l.x, l.y);
    });
    D.nodes.forEach(function (n, row) {
      if (!n) return;
      const lit = (mask & (1 << row)) !== 0;
      n.at.forEach(function (p) {
        g.beginPath(); g.arc(p[0], p[1], r, 0, 2 * Math.PI);
        g.fillStyle = lit ? n.colour : D.dark; g.fill();
        g.lineWidth = 1.5; g.strokeStyle = lit ? "#ffffff" : "#8a9096"; g.stroke();
      });
    });
  };
}

export const CarPicture = { make: make };
