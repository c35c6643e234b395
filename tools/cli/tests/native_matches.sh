#!/usr/bin/env bash
# The check program built for the machine's own processor, which scripts/run
# and scripts/bench-pack use for --archive and the verdict, says what the
# 32-bit preview program says of the same pack, mend included: the same code,
# another compiler and processor.
#   native_matches.sh NATIVE_CHECK PREVIEW PACK_FIXTURES
set -euo pipefail
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
native=$(absolute "$1") preview=$(absolute "$2") fixtures=$(absolute "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fixtures" "$work/pack" >/dev/null
cd "$work/pack"
status=0
for mend in "" "--mend"; do
  args=(--archive gta3.img --ide vehicles.ide --ini Kestrune.ini)
  # The pack with a car to mend.
  [ -z "$mend" ] || args=(--archive mend.img --ide mend.ide)
  [ -z "$mend" ] || args+=(--mend "$work/mended")
  "$native" "${args[@]}" >"$work/native.txt" 2>&1 || true
  [ -z "$mend" ] || mv "$work/mended" "$work/mended.native" 2>/dev/null || true
  "$preview" "${args[@]}" >"$work/preview.txt" 2>&1 || true
  # Each program's messages carry its own name.
  sed -i 's/^kestrune_preview: /kestrune_check: /' "$work/preview.txt"
  if ! diff -u "$work/preview.txt" "$work/native.txt"; then
    echo "native_matches: the native check program differs from the preview program (${args[*]})" >&2
    status=1
  fi
  if [ -n "$mend" ] && ! cmp -s "$work/mended" "$work/mended.native"; then
    echo "native_matches: the native mend wrote another archive than the preview program's" >&2
    status=1
  fi
done
# Each program calls itself by its own name.
for program in "$native" "$preview"; do
  # The whole text read, then its first line: `head` would leave the program
  # writing into a closed pipe.
  usage=$("$program" --help)
  usage=${usage%%$'\n'*}
  if [ "$usage" != "Usage: $(basename "$program") [options]" ]; then
    echo "native_matches: $program --help begins \"$usage\", not with its own name" >&2
    status=1
  fi
done
[ "$status" -ne 0 ] || echo "native_matches: the native check program says what the preview program says, mend included"
exit "$status"
