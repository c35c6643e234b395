#!/usr/bin/env python3
"""Screenshots of the checker page as a model maker sees it, at 1280x720 and
800x720 (the whole page, the fold marked by the window's height): a single
car (car.dff and car.txd of kestrune_checker_fixtures), the sample car with
its left lamps lit, a pack with a row opened, and the drive page the preview
program writes, when given.

  page_shots.py --page build/web/Kestrune-check.html \
      --fixtures build/linux32/tools/web/kestrune_checker_fixtures --out shots/ \
      [--preview build/linux32/tools/cli/kestrune_preview]
"""
import argparse
import base64
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from checker_page_test import Browser  # noqa: E402

WAIT_CAR = ("new Promise(function (done) { (function poll() {"
            " const v = Kestrune.Car3D.current(); if (!v || !document.body.dataset.checks) { setTimeout(poll, 20); return; }"
            " requestAnimationFrame(function () { requestAnimationFrame(function () { done(true); }); }); })(); })")


def shoot(browser, width, path):
    browser.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": 720, "deviceScaleFactor": 1,
                                                        "mobile": False})
    browser.evaluate("new Promise(function (done) { window.scrollTo(0, 0); setTimeout(done, 300); })")
    shot = browser.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": False})
    path.write_bytes(base64.b64decode(shot["data"]))


def give(browser, files):
    root = browser.send("DOM.getDocument")["root"]["nodeId"]
    node = browser.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
    browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(f) for f in files]})


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True, type=pathlib.Path)
    parser.add_argument("--fixtures", required=True, type=pathlib.Path)
    parser.add_argument("--preview", type=pathlib.Path)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="kestrune-page-shots-"))
    folder = scratch / "files"
    folder.mkdir()
    subprocess.run([str(args.fixtures.resolve()), str(folder)], check=True, capture_output=True)
    browser = Browser(scratch / "profile", open(scratch / "chromium.log", "w"))
    try:
        browser.attach_to_page(("Page", "Runtime", "DOM"))
        for width in (1280, 800):
            browser.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": 720, "deviceScaleFactor": 1,
                                                                "mobile": False})
            browser.send("Page.navigate", {"url": args.page.resolve().as_uri()})
            browser.wait_event("Page.loadEventFired")
            shoot(browser, width, args.out / f"empty-{width}.png")
            give(browser, [folder / "car.dff", folder / "car.txd"])
            browser.evaluate(WAIT_CAR, timeout=60)
            shoot(browser, width, args.out / f"car-{width}.png")
            # The sample car held at 1010 ms, its left lamps lit.
            # (A fragment alone would navigate within the page, with no load.)
            browser.send("Page.navigate", {"url": "about:blank"})
            browser.wait_event("Page.loadEventFired")
            browser.send("Page.navigate", {"url": args.page.resolve().as_uri() + "#t=1010"})
            browser.wait_event("Page.loadEventFired")
            browser.evaluate("document.getElementById('try-sample').click()")
            # Held at an instant, the page asks for no frames: wait by the clock.
            browser.evaluate("new Promise(function (done) { (function poll() {"
                             " if (!Kestrune.Car3D.current() || !document.body.dataset.checks) { setTimeout(poll, 20); return; }"
                             " setTimeout(function () { done(true); }, 500); })(); })", timeout=60)
            shoot(browser, width, args.out / f"sample-{width}.png")
            browser.send("Page.navigate", {"url": args.page.resolve().as_uri()})
            browser.wait_event("Page.loadEventFired")
            give(browser, [folder / "pack" / "gta3.img", folder / "pack" / "vehicles.ide"])
            browser.evaluate("new Promise(function (done) { (function poll() {"
                             " const row = document.querySelector('#cars tbody tr');"
                             " if (!row) { setTimeout(poll, 20); return; } row.click(); done(true); })(); })", timeout=60)
            browser.evaluate(WAIT_CAR, timeout=60)
            shoot(browser, width, args.out / f"pack-{width}.png")
        if args.preview:
            subprocess.run([str(args.preview.resolve()), "--model", "car.dff", "--svg", str(scratch / "preview.svg")],
                           cwd=folder, check=True, capture_output=True)
            page = next(scratch.glob("*.html"), None) or next(folder.glob("*.html"))
            for width in (1280, 800):
                browser.send("Page.navigate", {"url": page.as_uri()})
                browser.wait_event("Page.loadEventFired")
                browser.evaluate("new Promise(function (done) { (function poll() {"
                                 " if (!Kestrune.Car3D.current()) { setTimeout(poll, 20); return; } done(true); })(); })",
                                 timeout=60)
                shoot(browser, width, args.out / f"drive-{width}.png")
    finally:
        browser.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
