// The drive's player: the car's picture (page_car.js) and the timeline
// (page_timeline.js) at one instant, play, pause, the time slider, slow
// motion, and the lit nodes and the stage in words. Drive.show(D) shows one
// drive's data (as PageData writes it) and may be called again with another;
// the controls and the clock are set up once.
import { Car3D } from "./car3d.js";
import { CarPicture } from "./car_picture.js";
import { TimelineStrip } from "./timeline_strip.js";

const carCanvas = document.getElementById("car"), stripCanvas = document.getElementById("strip");
const slider = document.getElementById("time"), clock = document.getElementById("clock");
const play = document.getElementById("play"), slowBox = document.getElementById("slow");
const litText = document.getElementById("lit"), stageText = document.getElementById("stage");
let D = null, end = 0, frames = [], t = 0, playing = false, last = null;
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

function render() {
  if (!D) return;
  const frame = frameAt(t), mask = frame < 0 ? 0 : frames[frame][1];
  // The 2D picture is kept drawn beneath the 3D view: it is what stands in
  // where the 3D view cannot be had, and it is cheap.
  drawCar(mask);
  if (drawCar3d) drawCar3d(mask);
  drawStrip(t);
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

// Only a playing drive changes by itself (every other change draws at
// once), and only a picture on the screen is drawn: a drive left playing
// under a pack's table would take the page's thread from the pack.
function tick(now) {
  if (playing && last !== null && end > 0 && carCanvas.getClientRects().length > 0) {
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

// `drawable`: the car's 3D data (Car3D), where the page has the 3D view.
function show(data, drawable) {
  D = data; end = D.end; frames = D.frames;
  drawCar = CarPicture.make(carCanvas, D);
  drawCar3d = null;
  if (drawable) {
    Car3D.show(carCanvas, drawable, data).then(function (draw) {
      if (D === data && draw) { drawCar3d = draw; render(); }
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
export const Drive = { show: show };
