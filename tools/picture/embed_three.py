#!/usr/bin/env python3
"""Writes a C++ header holding the bundled three.js gzipped, in base64, as
kThreeBase64: the drive's page puts it where the 3D view's script leaves its
place, as the checker page does (the browser's DecompressionStream opens it)."""
import base64
import gzip
import pathlib
import sys

source, out = sys.argv[1:3]
text = base64.b64encode(gzip.compress(pathlib.Path(source).read_bytes(), compresslevel=9, mtime=0)).decode("ascii")
lines = "\n".join(f'    "{text[i:i + 120]}"' for i in range(0, len(text), 120))
header = ("#pragma once\n// Made from the bundled three.js at build time.\n\n"
          f"inline constexpr const char* kThreeBase64 =\n{lines};\n")
path = pathlib.Path(out)
path.parent.mkdir(parents=True, exist_ok=True)
# Written only when changed, so that what includes it is not rebuilt for nothing.
if not path.exists() or path.read_text() != header:
    path.write_text(header)
