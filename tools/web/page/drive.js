// The drive's player: every view it drives at one instant, the car in 3D
// (car3d.js) or where that cannot be had the 2D picture (car_picture.js), and
// the timeline (timeline_strip.js); play, pause, the time slider, slow
// motion, and the lit nodes and the stage in words. Drive.show(D, drawable)
// shows one drive's data (as PageData writes it) and the car's drawable, and
// may be called again with another; the controls and the clock are set up once.
import { Car3D } from "./car3d.js";
import { CarPicture } from "./car_picture.js";
import { parseDrawable } from "./drawable.js";
import { TimelineStrip } from "./timeline_strip.js";

const carCanvas = document.getElementById("car"), stripCanvas = document.getElementById("strip");
const slider = document.getElementById("time"), clock = document.getElementById("clock");
const play = document.getElementById("play"), slowBox = document.getElementById("slow");
const litText = document.getElementById("lit"), stageText = document.getElementById("stage");
let D = null, car = null, end = 0, frames = [], t = 0, playing = false, last = null;
// The views' drawing functions; the 2D picture's is made the first time it is shown.
let drawCar = null, drawStrip = null, drawCar3d = null;

// The plugin's record holds from a frame's drawing until the next one.
function frameAt(ms) {
  let lo = 0, hi = frames.length - 1, found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (frames[mid][0] <= ms) { found = mid; lo = mid + 1; } else { hi = mid - 1; }
  }
  return found;
}

// A view is drawn, and the drive plays, only while it is on the screen: a
// drive left playing under a pack's table would take the page's thread
// from the pack.
function onScreen(element) { return Boolean(element) && !element.hidden && element.getClientRects().length > 0; }

function render() {
  if (!D) return;
  const frame = frameAt(t), mask = frame < 0 ? 0 : frames[frame][1];
  if (drawCar3d && onScreen(drawCar3d.canvas)) drawCar3d(mask);
  if (onScreen(carCanvas)) {
    if (!drawCar) drawCar = CarPicture.make(carCanvas, D, car);
    drawCar(mask);
  }
  if (onScreen(stripCanvas)) drawStrip(t);
  slider.value = String(Math.round(t));
  clock.textContent = Math.floor(t) + " ms";
  const names = D.rows.filter(function (name, row) { return mask & (1 << row); });
  litText.textContent = names.length ? "lit: " + names.join(", ") : "all dark";
  if (D.stages.length > 0) {
    const stage = frame < 0 ? 1 : frames[frame][2];
    stageText.textContent = "stage " + stage + " of " + D.stages.length + ": " + D.stages[stage - 1];
  } else {
    stageText.textContent = "";
  }
  play.textContent = playing ? "Pause" : "Play";
}

// Only a playing drive changes by itself (every other change draws at once).
function tick(now) {
  const shown = drawCar3d && onScreen(drawCar3d.canvas) || onScreen(carCanvas) || onScreen(stripCanvas);
  if (playing && last !== null && end > 0 && shown) {
    t += (now - last) * (slowBox.checked ? 0.1 : 1);
    if (t >= end) t %= end;
    render();
  }
  last = now;
  requestAnimationFrame(tick);
}

// "#t=650" shows 650 ms of the drive and holds it there.
function fromAddress() {
  const m = /(?:^#|&)t=(\d+(?:\.\d+)?)/.exec(location.hash);
  if (!m) return;
  t = Math.min(Number(m[1]), end);
  playing = false;
}

// `drawable`: the car's drawable, its bytes, or null. The 2D picture stays
// hidden, and undrawn, unless the 3D view cannot be had.
function show(data, drawable) {
  D = data; end = D.end; frames = D.frames;
  car = drawable ? parseDrawable(drawable) : null;
  drawCar = null;
  drawCar3d = null;
  carCanvas.hidden = car !== null && !Car3D.missing();
  if (car) {
    Car3D.show(carCanvas, car, data).then(function (draw) {
      if (D !== data) return;
      drawCar3d = draw;
      render();
    });
  }
  drawStrip = TimelineStrip.make(stripCanvas, D);
  slider.max = String(end);
  const still = frames.length === 0;
  play.disabled = still; slider.disabled = still; slowBox.disabled = still;
  if (t > end) t = 0;
  playing = !still;
  fromAddress();
  render();
}

slider.addEventListener("input", function () { t = Number(slider.value); playing = false; render(); });
play.addEventListener("click", function () { playing = !playing && frames.length > 0; render(); });
document.addEventListener("keydown", function (e) {
  if (e.key === " " && e.target === document.body) { e.preventDefault(); play.click(); }
});
window.addEventListener("hashchange", function () { fromAddress(); render(); });
requestAnimationFrame(tick);
// The car's drawable shown (parseDrawable's), or null.
function drawableShown() { return car; }

export const Drive = { show: show, drawable: drawableShown };
