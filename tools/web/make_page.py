#!/usr/bin/env python3
"""Writes Kestrune-check.html: the checker page's template with the picture's
page's style, markup and drawing script, the checker's own style and script,
the module's system calls, and the WebAssembly module in base64, all inline."""
import argparse
import base64
import pathlib

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--wasm", required=True)
parser.add_argument("--picture", required=True, help="tools/picture: the shared page parts")
parser.add_argument("--page", required=True, help="tools/web/page: the checker's own parts")
parser.add_argument("--system", required=True, help="tools/web/system_calls.js: the module's system calls")
parser.add_argument("--out", required=True)
args = parser.parse_args()

picture = pathlib.Path(args.picture)
page = pathlib.Path(args.page)
html = (page / "checker.html").read_text()
parts = {
    "/*PAGE_STYLE*/": (picture / "page_style.css").read_text(),
    "/*CHECKER_STYLE*/": (page / "checker.css").read_text(),
    "<!--PAGE_DRIVE-->": (picture / "page_drive.html").read_text(),
    "/*PAGE_SCRIPT*/": (picture / "page_script.js").read_text(),
    "/*SYSTEM_CALLS*/": pathlib.Path(args.system).read_text(),
    "/*CHECKER_SCRIPT*/": (page / "checker.js").read_text(),
}
for marker, text in parts.items():
    if html.count(marker) != 1:
        raise SystemExit(f"make_page: {marker} must stand once in checker.html")
    if "</script" in text.lower() or "</style" in text.lower():
        raise SystemExit(f"make_page: the part for {marker} would end its element early")
    html = html.replace(marker, text)
wasm = base64.b64encode(pathlib.Path(args.wasm).read_bytes()).decode("ascii")
if html.count("@WASM_BASE64@") != 1:
    raise SystemExit("make_page: @WASM_BASE64@ must stand once in checker.js")
html = html.replace("@WASM_BASE64@", wasm)
pathlib.Path(args.out).write_text(html)
print(f"make_page: wrote {args.out}, {len(html.encode())} bytes")
