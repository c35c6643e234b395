#!/usr/bin/env bash
# Checks the shipped plugin file without running it: a 32-bit PE DLL that
# exports nothing, imports only from Windows system DLLs and stays within
# 250 KB (a plugin that flashes lights has no need of a megabyte).
set -u
plugin=$1 objdump=$2
fail() { echo "FAIL: $*"; exit 1; }
headers=$("$objdump" -p "$plugin") || fail "cannot read $plugin"
grep -q 'Magic.*010b.*(PE32)' <<<"$headers" || fail "not a 32-bit PE file"
characteristics=$(awk '/^Characteristics/ {print $2; exit}' <<<"$headers")
(( characteristics & 0x2000 )) || fail "not a DLL (characteristics $characteristics)"
exports=$(awk '/Export Address Table[ \t]+[0-9a-f]+$/ {print $4; exit}' <<<"$headers")
[ -z "$exports" ] || [ "$((16#$exports))" -eq 0 ] || fail "exports $exports entries"
imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | sort -u)
[ -n "$imports" ] || fail "imports nothing at all?"
for dll in $imports; do
  case "$dll" in
    kernel32.dll|user32.dll|msvcrt.dll|advapi32.dll|ntdll.dll) ;;
    *) fail "imports $dll, which is not a system DLL" ;;
  esac
done
size=$(wc -c <"$plugin")
[ "$size" -le $((250 * 1024)) ] || fail "$size bytes, more than 250 KB"
echo "ok: PE32 DLL of $size bytes, no exports, imports: $(tr '\n' ' ' <<<"$imports")"
