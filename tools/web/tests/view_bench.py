#!/usr/bin/env python3
"""The checker page's 3D view against plain three.js, in headless Chromium at
1280x720 with the cars written by the project's writers (bench.dff and
bench.txd of kestrune_checker_fixtures: 10,800 textured triangles, 12
textures; and its --large car, large.dff and large.txd: 300,304 triangles,
four 4096x4096 DXT1 textures). The plain drawing is the same meshes and textures with the
library's stock Lambert material and a directional and an ambient light,
drawn by the same three.js (from npm, bundled here whole for the names the
plain drawing takes, which the page's own bundle leaves out) in the same page. Prints:
  - one drawing of each (the median of several, each waited for to the last
    pixel), and their ratio, limit 1.25;
  - the first picture of each from the drawable's bytes (the view: its
    whole making; the plain one: the same meshes and textures made and drawn
    once), and their ratio, limit 1.5; and the view's first picture from the
    files' arrival;
  - the page's size, limit 500 KB; the first verdict on the page's clock;
  - for the large car: the longest task on the page's thread from the files
    given to the first 3D picture and while orbiting, against its target of
    200 ms (shown, not held: a busy machine moves it by more than its
    margin); the first picture from the drawable against plain three.js,
    limit 1.5x; a frame while orbiting (the camera turned a step, the pointer
    moving with a button held, the view drawn) against plain three.js's
    frame, limit 1.1x; and the memory of the car's module, the page's module
    and the page's heap once a small car replaces the large one, limit
    within 50 MB of before.

  view_bench.py --page build/web/Kestrune-check.html --fixtures build/native/tools/web/kestrune_checker_fixtures
"""
import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from checker_page_test import Browser  # noqa: E402

DRAW_RATIO = 1.25
FIRST_RATIO = 1.5
ORBIT_RATIO = 1.1
MEMORY_BACK_MB = 50
LONGEST_TASK_MS = 200
PAGE_LIMIT = 500 * 1024

# In the page: both drawings timed the same way. gl.finish alone may return
# early on software WebGL; reading a pixel back waits for the whole drawing.
MEASURE = r"""
(async function () {
  const THREE = PlainThree, view = Kestrune.Car3D.current(), d = view.data;
  const width = 1280, height = 720, runs = 15;
  view.resize(width, height);
  const canvas = document.getElementById('car3d');
  const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
  const pixel = new Uint8Array(4);
  const once = function (drawOnce, context) {
    const start = performance.now();
    drawOnce();
    context.readPixels(0, 0, 1, 1, context.RGBA, context.UNSIGNED_BYTE, pixel);
    return performance.now() - start;
  };
  const median = function (times) { times.sort(function (a, b) { return a - b; }); return times[times.length >> 1]; };

  // The plain drawing, from the same bytes: made and first drawn, then timed.
  const firstStart = performance.now();
  const plainCanvas = document.createElement('canvas');
  plainCanvas.width = width; plainCanvas.height = height;
  document.body.appendChild(plainCanvas);
  const renderer = new THREE.WebGLRenderer({ canvas: plainCanvas, antialias: false, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  const scene = new THREE.Scene();
  // The view's own camera: both drawings cover the same pixels.
  const camera = view.camera.clone();
  scene.add(new THREE.AmbientLight(0xffffff, 0.5));
  const sun = new THREE.DirectionalLight(0xffffff, 0.7); sun.position.set(0.4, -0.6, 0.7); scene.add(sun);
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(d.positions, 3));
  geometry.setAttribute('normal', new THREE.BufferAttribute(d.normals, 3));
  geometry.setAttribute('uv', new THREE.BufferAttribute(d.uvs, 2));
  geometry.setIndex(new THREE.BufferAttribute(d.indices, 1));
  const textures = d.textures.map(function (t) {
    if (!t.width) return null;
    const texture = new THREE.DataTexture(t.pixels, t.width, t.height, THREE.RGBAFormat);
    texture.wrapS = texture.wrapT = THREE.RepeatWrapping;
    texture.minFilter = THREE.LinearMipmapLinearFilter; texture.generateMipmaps = true; texture.needsUpdate = true;
    return texture;
  });
  const materials = d.groups.map(function (g, i) {
    geometry.addGroup(g.first, g.count, i);
    return new THREE.MeshLambertMaterial({ map: g.image >= 0 ? textures[g.image] : null, side: THREE.DoubleSide });
  });
  scene.add(new THREE.Mesh(geometry, materials));
  const plainGl = renderer.getContext();
  renderer.render(scene, camera);
  plainGl.readPixels(0, 0, 1, 1, plainGl.RGBA, plainGl.UNSIGNED_BYTE, pixel);
  const plainFirstMs = performance.now() - firstStart;
  // Taken in turns, so that a busy machine slows both alike.
  const viewTimes = [], plainTimes = [];
  for (let i = 0; i < runs; ++i) {
    viewTimes.push(once(function () { view.redraw(); }, gl));
    plainTimes.push(once(function () { renderer.render(scene, camera); }, plainGl));
  }
  const viewMs = median(viewTimes), plainMs = median(plainTimes);
  renderer.dispose();
  plainCanvas.remove();
  return { viewMs: viewMs, plainMs: plainMs, plainFirstMs: plainFirstMs, triangles: d.indices.length / 3,
           textures: d.textures.length };
})()
"""

# The plain drawing's names, bundled from npm's three.js by the build's esbuild.
ROOT = pathlib.Path(__file__).resolve().parents[3]
PLAIN_NAMES = ("WebGLRenderer, Scene, AmbientLight, DirectionalLight, BufferGeometry, BufferAttribute, DataTexture, "
               "RGBAFormat, RepeatWrapping, LinearMipmapLinearFilter, MeshLambertMaterial, DoubleSide, Mesh")


def plain_three():
    made = subprocess.run([str(ROOT / "node_modules/.bin/esbuild"), "--bundle", "--format=iife", "--global-name=PlainThree",
                           "--log-level=warning"],
                          input=f'export {{ {PLAIN_NAMES} }} from "three";', capture_output=True, text=True,
                          check=True, cwd=ROOT)
    return made.stdout + "\nwindow.PlainThree = PlainThree;"


# The view's first picture from the drawable's bytes: made anew on a canvas
# of the bench's size, drawn once, waited for to the last pixel.
FIRST = r"""
(async function () {
  const bytes = Kestrune.CarView.drawable();
  const canvas = document.createElement('canvas');
  canvas.width = 1280; canvas.height = 720;
  document.body.appendChild(canvas);
  const start = performance.now();
  const draw = await Kestrune.Car3D.make(canvas, bytes, Kestrune.seen.last.page);
  draw(0);
  const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  const ms = performance.now() - start;
  draw.dispose();
  canvas.remove();
  return ms;
})()
"""


# Long tasks on the page's thread, from the document's start.
LONG_TASKS = ("window.__longTasks = []; new PerformanceObserver(function (list) {"
              " list.getEntries().forEach(function (e) { window.__longTasks.push([e.startTime, e.duration]); });"
              " }).observe({ type: 'longtask', buffered: true });")

# Orbiting: the camera turned round the car a step at a time, each step its
# own task, the pointer moving over the view with a button held (as a drag
# does), then drawn and waited for; plain three.js the same, on the same
# meshes. Medians of both, taken in turns.
ORBIT = r"""
(async function () {
  const THREE = window.PlainThree, view = Kestrune.Car3D.current(), d = view.data;
  const canvas = document.getElementById('car3d');
  const gl = canvas.getContext('webgl2') || canvas.getContext('webgl');
  const plainCanvas = document.createElement('canvas');
  plainCanvas.width = canvas.width; plainCanvas.height = canvas.height;
  document.body.appendChild(plainCanvas);
  const renderer = new THREE.WebGLRenderer({ canvas: plainCanvas, antialias: false, preserveDrawingBuffer: true });
  const scene = new THREE.Scene();
  scene.add(new THREE.AmbientLight(0xffffff, 0.5));
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(d.positions, 3));
  geometry.setAttribute('normal', new THREE.BufferAttribute(d.normals, 3));
  geometry.setAttribute('uv', new THREE.BufferAttribute(d.uvs, 2));
  geometry.setIndex(new THREE.BufferAttribute(d.indices, 1));
  const textures = d.textures.map(function (t) {
    if (!t.width) return null;
    const texture = new THREE.DataTexture(t.pixels, t.width, t.height, THREE.RGBAFormat);
    texture.minFilter = THREE.LinearMipmapLinearFilter; texture.generateMipmaps = true; texture.needsUpdate = true;
    return texture;
  });
  const materials = d.groups.map(function (g, i) {
    geometry.addGroup(g.first, g.count, i);
    return new THREE.MeshLambertMaterial({ map: g.image >= 0 ? textures[g.image] : null, side: THREE.DoubleSide });
  });
  scene.add(new THREE.Mesh(geometry, materials));
  const plainGl = renderer.getContext(), pixel = new Uint8Array(4), camera = view.camera;
  const box = canvas.getBoundingClientRect();
  const turn = function (step) {
    const r = Math.hypot(camera.position.x, camera.position.y), a = Math.atan2(camera.position.y, camera.position.x) + 0.02;
    camera.position.x = r * Math.cos(a); camera.position.y = r * Math.sin(a); camera.lookAt(0, 0, 0.6);
    canvas.dispatchEvent(new PointerEvent('pointermove', { clientX: box.left + 300 + step, clientY: box.top + 200,
                                                           buttons: 1, bubbles: true }));
  };
  renderer.render(scene, camera);
  const viewTimes = [], plainTimes = [], startedAt = performance.now();
  for (let i = 0; i < 30; ++i) {
    await new Promise(function (done) { setTimeout(done, 0); });
    let start = performance.now();
    turn(i); view.redraw(); gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    viewTimes.push(performance.now() - start);
    await new Promise(function (done) { setTimeout(done, 0); });
    start = performance.now();
    renderer.render(scene, camera); plainGl.readPixels(0, 0, 1, 1, plainGl.RGBA, plainGl.UNSIGNED_BYTE, pixel);
    plainTimes.push(performance.now() - start);
  }
  const median = function (times) { times.sort(function (a, b) { return a - b; }); return times[times.length >> 1]; };
  renderer.dispose(); plainCanvas.remove();
  return { viewMs: median(viewTimes), plainMs: median(plainTimes), from: startedAt, to: performance.now() };
})()
"""


def longest(browser, start, end):
    """The longest task on the page's thread between two instants of its clock, in ms (0: none over 50 ms)."""
    tasks = browser.evaluate("window.__longTasks")
    return max([duration for at, duration in tasks if at + duration >= start and at <= end] or [0])


def memory(browser):
    """The memory of the single car's module (in its worker), of the page's own module (the Mend panel's) and
    the page's JavaScript heap, in MB, each after a collection."""
    return browser.evaluate("(async function () { if (window.gc) { gc(); await new Promise(function (done) {"
                            " setTimeout(done, 500); }); gc(); }"
                            " const e = await Kestrune.CheckerModule.ready();"
                            " return [Kestrune.seen.carModuleBytes / 1048576, e.memory.buffer.byteLength / 1048576,"
                            " performance.memory ? performance.memory.usedJSHeapSize / 1048576 : 0]; })()")


def large_car(args, scratch):
    """The large car's figures, printed against their targets."""
    folder = scratch / "large"
    folder.mkdir()
    subprocess.run([str(args.fixtures.resolve()), str(folder), "--large"], check=True, capture_output=True)
    small = scratch / "files"
    browser = Browser(scratch / "profile-large", open(scratch / "chromium-large.log", "w"),
                      flags=("--enable-precise-memory-info", "--js-flags=--expose-gc"))
    try:
        browser.attach_to_page(("Page", "Runtime", "DOM"))
        browser.send("Page.addScriptToEvaluateOnNewDocument", {"source": LONG_TASKS})
        browser.send("Page.navigate", {"url": args.page.resolve().as_uri()})
        browser.wait_event("Page.loadEventFired")
        root = browser.send("DOM.getDocument")["root"]["nodeId"]
        node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]

        def give(paths):
            before = browser.evaluate("Number(document.body.dataset.checks || 0)")
            given = browser.evaluate("performance.now()")
            browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(p) for p in paths]})
            shown = browser.evaluate(
                "new Promise(function (done) { (function poll() { const c = document.getElementById('car3d');"
                f" if (c && Number(document.body.dataset.checks || 0) > {before} && Kestrune.Car3D.current()"
                "     && Kestrune.Car3D.current().data.indices.length) done(performance.now());"
                " else setTimeout(poll, 5); })(); })", timeout=300)
            return given, shown

        give([small / "view.dff", small / "view.txd"])
        before = memory(browser)
        given, shown = give([folder / "large.dff", folder / "large.txd"])
        to_first = longest(browser, given, shown)
        first_ms = browser.evaluate(FIRST, timeout=300)
        browser.evaluate(plain_three() + "\n0")
        m = browser.evaluate(MEASURE, timeout=300)
        orbit = browser.evaluate(ORBIT, timeout=300)
        orbiting = longest(browser, orbit["from"], orbit["to"])
        big = memory(browser)
        give([small / "view.dff", small / "view.txd"])
        after = memory(browser)
    finally:
        browser.close()
    print(f"large car: {m['triangles']} triangles, {m['textures']} textures; the files given to the first 3D picture"
          f" {shown - given:.0f} ms")
    print(f"  longest task from the files given to the first picture {to_first:.0f} ms, while orbiting"
          f" {orbiting:.0f} ms (target {LONGEST_TASK_MS})")
    print(f"  first picture from the drawable: the view {first_ms:.0f} ms, plain three.js {m['plainFirstMs']:.0f} ms:"
          f" {first_ms / m['plainFirstMs']:.2f}x (limit {FIRST_RATIO})")
    print(f"  a frame orbiting: the view {orbit['viewMs']:.1f} ms, plain three.js {orbit['plainMs']:.1f} ms:"
          f" {orbit['viewMs'] / orbit['plainMs']:.2f}x (limit {ORBIT_RATIO}); one drawing {m['viewMs'] / m['plainMs']:.2f}x")
    print("  memory (the car's module, the page's module, the page's heap): " +
          ", ".join(f"{' and '.join(f'{mb:.0f}' for mb in m)} MB {when}" for m, when in (
              (before, "before"), (big, "with the large car"), (after, "once a small car replaced it"))) +
          f" (limit: within {MEMORY_BACK_MB} MB of before)")
    # Held: the ratios and the memory. The longest task is shown against its
    # target only: on a machine shared with other work it varies by more than
    # its margin.
    failures = []
    if first_ms / m["plainFirstMs"] > FIRST_RATIO:
        failures.append("the large car's first picture")
    if orbit["viewMs"] / orbit["plainMs"] > ORBIT_RATIO:
        failures.append("the large car's frame orbiting")
    if any(a - b > MEMORY_BACK_MB for a, b in zip(after, before)):
        failures.append("the memory after the large car")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True, type=pathlib.Path)
    parser.add_argument("--fixtures", required=True, type=pathlib.Path)
    args = parser.parse_args()
    page = args.page.resolve()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="kestrune-view-bench-"))
    folder = scratch / "files"
    folder.mkdir()
    subprocess.run([str(args.fixtures.resolve()), str(folder)], check=True, capture_output=True)
    failures = []
    size = page.stat().st_size
    print(f"page size: {size} bytes (limit {PAGE_LIMIT})")
    if size > PAGE_LIMIT:
        failures.append("page size")
    browser = Browser(scratch / "profile", open(scratch / "chromium.log", "w"))
    try:
        browser.attach_to_page(("Page", "Runtime", "DOM"))
        browser.send("Page.navigate", {"url": page.as_uri()})
        browser.wait_event("Page.loadEventFired")
        root = browser.send("DOM.getDocument")["root"]["nodeId"]
        node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
        started = time.monotonic()
        browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(folder / "bench.dff"),
                                                                          str(folder / "bench.txd")]})
        browser.evaluate("new Promise(function (done) { (function poll() {"
                         " const c = document.getElementById('car3d');"
                         " if (c && Number(c.dataset.drawings || 0) > 0) done(true); else setTimeout(poll, 2); })(); })",
                         timeout=120)
        arrival_ms = (time.monotonic() - started) * 1000
        verdict_ms = browser.evaluate("Kestrune.seen.lastMs")
        first_ms = browser.evaluate(FIRST, timeout=120)
        browser.evaluate(plain_three() + "\n0")
        m = browser.evaluate(MEASURE, timeout=300)
        browser.close()
        failures += large_car(args, scratch)
    finally:
        browser.close()
        shutil.rmtree(scratch, ignore_errors=True)
    draw_ratio = m["viewMs"] / m["plainMs"]
    first_ratio = first_ms / m["plainFirstMs"]
    print(f"car: {m['triangles']} triangles, {m['textures']} textures, drawn at 1280x720")
    print(f"one drawing: the view {m['viewMs']:.1f} ms, plain three.js {m['plainMs']:.1f} ms:"
          f" {draw_ratio:.2f}x (limit {DRAW_RATIO})")
    print(f"first picture from the drawable: the view {first_ms:.0f} ms, plain three.js {m['plainFirstMs']:.0f} ms:"
          f" {first_ratio:.2f}x (limit {FIRST_RATIO})")
    print(f"first verdict {verdict_ms:.0f} ms on the page's clock; the 3D view's first picture {arrival_ms:.0f} ms"
          " from setting the files")
    if draw_ratio > DRAW_RATIO:
        failures.append("one drawing")
    if first_ratio > FIRST_RATIO:
        failures.append("first picture")
    if failures:
        print("bench-page: over the limit: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
