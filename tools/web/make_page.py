#!/usr/bin/env python3
"""Writes Kestrune-check.html: the checker page's template with its styles,
the drive's markup and its script (the page's modules, bundled by esbuild)
put in, all inline; in the places the script leaves for them, the pack
workers' own bundle as a string, and the WebAssembly module and three.js,
gzipped, in base64."""
import argparse
import base64
import gzip
import json
import pathlib
import re

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("--template", required=True, help="tools/web/page/checker.html")
parser.add_argument("--styles", required=True, nargs="+", help="style sheets, in order")
parser.add_argument("--markup", required=True, help="tools/web/page/drive.html: the drive's controls")
parser.add_argument("--script", required=True, help="the page's modules bundled from checker_page.js")
parser.add_argument("--worker", required=True, help="the pack workers' bundle, from pack_worker.js")
parser.add_argument("--wasm", required=True)
parser.add_argument("--three", required=True, help="three.js bundled to what the 3D view uses (esbuild)")
parser.add_argument("--sample", required=True, nargs=2, metavar=("MODEL", "DICTIONARY"),
                    help="the sample car's two files, for \"Try the sample car\"")
parser.add_argument("--out", required=True)
args = parser.parse_args()


def joined(paths):
    return "".join(text if text.endswith("\n") else text + "\n"
                   for text in (pathlib.Path(p).read_text() for p in paths))


# Four bytes to five characters, as page/packed.js reads them back: an
# alphabet of 85 that a script's string holds as it is, the last character
# the count of the zero bytes that pad the end.
DIGITS = "".join(c for c in map(chr, range(33, 127)) if c not in "\"\\<'`$")[:85]


def packed(data):
    """`data` gzipped and packed as text."""
    data = gzip.compress(data, compresslevel=9, mtime=0)
    pad = -len(data) % 4
    data += b"\0" * pad
    out = []
    for i in range(0, len(data), 4):
        value, chars = int.from_bytes(data[i:i + 4], "big"), []
        for _ in range(5):
            value, digit = divmod(value, 85)
            chars.append(DIGITS[digit])
        out.append("".join(reversed(chars)))
    return "".join(out) + str(pad)


def compact_styles(text):
    """The style sheets without their comments and the blank space around
    their punctuation: the page carries them for the browser alone."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"\s+", " ", text)
    return re.sub(r" ?([{};,>]) ?", r"\1", text).strip() + "\n"


html = pathlib.Path(args.template).read_text()
# The template's comments are for whoever reads it; the markers stay.
html = re.sub(r"<!--(?!PAGE_DRIVE-->).*?-->\n?", "", html, flags=re.S)
parts = {
    "/*STYLE*/": compact_styles(joined(args.styles)),
    "<!--PAGE_DRIVE-->": pathlib.Path(args.markup).read_text(),
    "/*SCRIPT*/": pathlib.Path(args.script).read_text(),
}
for marker, text in parts.items():
    if html.count(marker) != 1:
        raise SystemExit(f"make_page: {marker} must stand once in {args.template}")
    if "</script" in text.lower() or "</style" in text.lower():
        raise SystemExit(f"make_page: the part for {marker} would end its element early")
    html = html.replace(marker, text)
# The workers' script the page makes a worker of, gzipped, in base64 (a
# string that cannot end the page's <script> element).
worker = json.dumps(packed(pathlib.Path(args.worker).read_bytes()))
if html.count('"@PACK_WORKER_SCRIPT@"') != 1:
    raise SystemExit("make_page: \"@PACK_WORKER_SCRIPT@\" must stand once in the page's script")
html = html.replace('"@PACK_WORKER_SCRIPT@"', worker)
# The module goes in gzipped (the browser's own DecompressionStream opens it):
# a third of its size, and the same bytes on every build.
if html.count("@WASM_PACKED@") != 1:
    raise SystemExit("make_page: @WASM_PACKED@ must stand once in the page's scripts")
html = html.replace("@WASM_PACKED@", packed(pathlib.Path(args.wasm).read_bytes()))
# three.js the same way: the page makes it a script of its own when a car is shown.
three = base64.b64encode(gzip.compress(pathlib.Path(args.three).read_bytes(), compresslevel=9, mtime=0)).decode("ascii")
if html.count("@THREE_BASE64@") != 1:
    raise SystemExit("make_page: @THREE_BASE64@ must stand once in the page's scripts")
html = html.replace("@THREE_BASE64@", three)
# The sample car's files the same way, a few kilobytes.
for marker, path in zip(("@SAMPLE_MODEL_PACKED@", "@SAMPLE_DICTIONARY_PACKED@"), args.sample):
    if html.count(marker) != 1:
        raise SystemExit(f"make_page: {marker} must stand once in the page's scripts")
    html = html.replace(marker, packed(pathlib.Path(path).read_bytes()))
pathlib.Path(args.out).write_text(html)
print(f"make_page: wrote {args.out}, {len(html.encode())} bytes")
