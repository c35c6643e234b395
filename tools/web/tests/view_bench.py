#!/usr/bin/env python3
"""The checker page's 3D view against plain three.js, in headless Chromium at
1280x720 with the car written by the project's writers (bench.dff and
bench.txd of kestrune_checker_fixtures: 10,800 textured triangles, 12
textures). The plain drawing is the same meshes and textures with the
library's stock Lambert material and a directional and an ambient light,
drawn by the same three.js (from npm, bundled here whole for the names the
plain drawing takes, which the page's own bundle leaves out) in the same page. Prints:
  - one drawing of each (the median of several, each waited for to the last
    pixel), and their ratio, limit 1.25;
  - the first picture of each from the drawable's bytes (the view: its
    whole making; the plain one: the same meshes and textures made and drawn
    once), and their ratio, limit 1.5; and the view's first picture from the
    files' arrival;
  - the page's size, limit 500 KB; the first verdict on the page's clock.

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
  const bytes = await Kestrune.CheckerModule.bytes('kestrune_drawable', 'kestrune_drawable_size', 0);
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
