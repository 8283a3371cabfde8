#!/usr/bin/env bash
# Reads a Windows program's resources back as Windows would: the icon group (every size the
# shell asks for, 32-bit, the 256 px one as PNG) and the version (numbers and Russian texts).
#   packaging/windows/check-resources.sh PROGRAM.exe VERSION DESCRIPTION
set -euo pipefail
exe=$1 version=$2 description=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: ${exe##*/}: $*" >&2; exit 1; }

wrestool -l "$exe" >"$tmp/list"
grep -q -- "--type=14 --name='IDI_ICON1'" "$tmp/list" || fail "no icon group IDI_ICON1: $(cat "$tmp/list")"
wrestool -x --type=14 --name=IDI_ICON1 "$exe" >"$tmp/icon.ico"
icotool -l "$tmp/icon.ico" >"$tmp/icons"
for size in 16 24 32 48 64 128 256; do
  grep -q -- "--width=$size --height=$size --bit-depth=32" "$tmp/icons" ||
    fail "no 32-bit $size px icon: $(cat "$tmp/icons")"
done
# The 256 px image is PNG (its data starts with the PNG signature).
icotool -x -w 256 -o "$tmp/256.png" "$tmp/icon.ico"
[[ $(head -c 8 "$tmp/256.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "256 px icon"

wrestool -x --raw --type=16 "$exe" >"$tmp/version.bin"
python3 - "$tmp/version.bin" "$version" "$description" <<'PY' || fail "version resource"
import struct, sys
data = open(sys.argv[1], "rb").read()
version, description = sys.argv[2], sys.argv[3]
# VS_FIXEDFILEINFO: the signature, the structure version, then file and product versions.
at = data.index(struct.pack("<I", 0xFEEF04BD))
ms, ls, pms, pls = struct.unpack_from("<IIII", data, at + 8)
numbers = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
want = [int(n) for n in version.split(".")] + [0]
assert numbers == want == [pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF], (numbers, want)
# The string table: UTF-16 keys and values, zero-terminated and padded to 4 bytes.
assert "041904B0".encode("utf-16-le") in data, "no Russian string table"
def value(key):
    at = data.index(key.encode("utf-16-le") + b"\0\0") + 2 * len(key) + 2
    at += -at % 4
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")
expected = {"ProductName": "Тарвилон", "FileVersion": version, "ProductVersion": version,
            "FileDescription": description, "CompanyName": "Разработчики Тарвилона"}
for key, text in expected.items():
    assert value(key) == text, (key, value(key), text)
assert value("LegalCopyright").startswith("© 2026 Разработчики Тарвилона"), value("LegalCopyright")
print("version", ".".join(map(str, numbers)), "-", value("FileDescription"), "-", value("LegalCopyright"))
PY
echo "${exe##*/}: icon and version resources read back"
