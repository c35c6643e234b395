#!/usr/bin/env python3
"""Writes Kestrune-check.html: the checker page's template with its styles,
the drive's markup and its scripts put in, all inline, and the WebAssembly
module, gzipped, in base64 in the place the module's script leaves for it.

The scripts are given in the order they run: each is one closure that hands
what others use to one name of its own (CarPicture, Drive, CheckerModule, ...)
and uses only the names of those before it, so plain concatenation in one
<script> element puts them together."""
import argparse
import base64
import gzip
import pathlib

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--template", required=True, help="tools/web/page/checker.html")
parser.add_argument("--styles", required=True, nargs="+", help="style sheets, in order")
parser.add_argument("--markup", required=True, help="tools/picture/page_drive.html: the drive's controls")
parser.add_argument("--scripts", required=True, nargs="+", help="scripts, in the order they run")
parser.add_argument("--wasm", required=True)
parser.add_argument("--three", required=True, help="three.js bundled to what the 3D view uses (esbuild)")
parser.add_argument("--sample", required=True, nargs=2, metavar=("MODEL", "DICTIONARY"),
                    help="the sample car's two files, for \"Try the sample car\"")
parser.add_argument("--out", required=True)
args = parser.parse_args()


def joined(paths):
    return "".join(text if text.endswith("\n") else text + "\n"
                   for text in (pathlib.Path(p).read_text() for p in paths))


html = pathlib.Path(args.template).read_text()
parts = {
    "/*STYLE*/": joined(args.styles),
    "<!--PAGE_DRIVE-->": pathlib.Path(args.markup).read_text(),
    "/*SCRIPT*/": joined(args.scripts),
}
for marker, text in parts.items():
    if html.count(marker) != 1:
        raise SystemExit(f"make_page: {marker} must stand once in {args.template}")
    if "</script" in text.lower() or "</style" in text.lower():
        raise SystemExit(f"make_page: the part for {marker} would end its element early")
    html = html.replace(marker, text)
# The module goes in gzipped (the browser's own DecompressionStream opens it):
# a third of its size, and the same bytes on every build.
wasm = base64.b64encode(gzip.compress(pathlib.Path(args.wasm).read_bytes(), compresslevel=9, mtime=0)).decode("ascii")
if html.count("@WASM_BASE64@") != 1:
    raise SystemExit("make_page: @WASM_BASE64@ must stand once in the page's scripts")
html = html.replace("@WASM_BASE64@", wasm)
# three.js the same way: the page makes it a script of its own when a car is shown.
three = base64.b64encode(gzip.compress(pathlib.Path(args.three).read_bytes(), compresslevel=9, mtime=0)).decode("ascii")
if html.count("@THREE_BASE64@") != 1:
    raise SystemExit("make_page: @THREE_BASE64@ must stand once in the page's scripts")
html = html.replace("@THREE_BASE64@", three)
# The sample car's files the same way, a few kilobytes.
for marker, path in zip(("@SAMPLE_MODEL_BASE64@", "@SAMPLE_DICTIONARY_BASE64@"), args.sample):
    if html.count(marker) != 1:
        raise SystemExit(f"make_page: {marker} must stand once in the page's scripts")
    html = html.replace(marker, base64.b64encode(gzip.compress(pathlib.Path(path).read_bytes(), compresslevel=9,
                                                               mtime=0)).decode("ascii"))
pathlib.Path(args.out).write_text(html)
print(f"make_page: wrote {args.out}, {len(html.encode())} bytes")
