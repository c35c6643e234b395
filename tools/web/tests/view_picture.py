#!/usr/bin/env python3
"""Writes the README's picture of the checker page's 3D view: the sample car
(the page's "Try the sample car"), held at the first instant of its drive
where "siren_l" is lit, the 3D view alone, as a PNG.

  view_picture.py --page build/web/Kestrune-check.html --out docs/view3d.png
"""
import argparse
import base64
import pathlib
import shutil
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from checker_page_test import Browser  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--page", required=True, type=pathlib.Path)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="kestrune-view-picture-"))
    browser = Browser(scratch / "profile", open(scratch / "chromium.log", "w"))
    try:
        browser.attach_to_page(("Page", "Runtime", "DOM"))
        browser.send("Page.navigate", {"url": args.page.resolve().as_uri()})
        browser.wait_event("Page.loadEventFired")
        browser.evaluate("document.getElementById('try-sample').click()")
        box = browser.evaluate(
            "new Promise(function (done) { (function poll() {"
            " const c = document.getElementById('car3d');"
            " if (!c || !Number(c.dataset.drawings || 0) || !Kestrune.seen.last || !Kestrune.seen.last.page) {"
            "   setTimeout(poll, 10); return; }"
            " const D = Kestrune.seen.last.page, row = D.rows.indexOf('siren_l');"
            " const lit = D.frames.find(function (f) { return f[1] & (1 << row); });"
            " location.hash = '#t=' + (lit[0] + 1);"
            " c.scrollIntoView({ block: 'center' });"
            " requestAnimationFrame(function () { requestAnimationFrame(function () {"
            " const r = c.getBoundingClientRect(); done([r.left + scrollX, r.top + scrollY, r.width, r.height]); }); }); })(); })",
            timeout=120)
        shot = browser.send("Page.captureScreenshot", {"format": "png", "clip": {
            "x": box[0], "y": box[1], "width": box[2], "height": box[3], "scale": 1}})
        args.out.parent.mkdir(parents=True, exist_ok=True)
        args.out.write_bytes(base64.b64decode(shot["data"]))
        print(f"view_picture: wrote {args.out}")
    finally:
        browser.close()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
