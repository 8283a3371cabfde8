#!/usr/bin/env bash
# Installs the .deb with `apt install ./tarvilon_*.deb` into a fresh Debian 12 root made by
# debootstrap, then runs both programs there: the window on the offscreen platform for a few
# seconds, and tarvilon-cli against a one-page site served on loopback from this machine.
#   packaging/test-deb-install.sh [tarvilon_*.deb]      (as root; debootstrap must be installed)
# The root is made anew every time from the base system cached by tools/debian-root.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build/default/tarvilon_*.deb 2>/dev/null | head -1)}
[[ -f $deb ]] || { echo "no .deb: run cmake --build --preset default && cpack --preset deb" >&2; exit 2; }
deb=$(realpath "$deb")
# shellcheck source=tools/debian-root.sh
source tools/debian-root.sh
site=$(mktemp -d)
server=
debian_root_on_exit '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$site"'
debian_root_make
cp "$deb" "$root/tmp/"
in_root apt-get -qq update
in_root env DEBIAN_FRONTEND=noninteractive apt-get -y -qq install "./tmp/${deb##*/}" >/dev/null
in_root dpkg -s tarvilon | grep -E '^(Status|Version):'

fail() { echo "FAILED: $*" >&2; exit 1; }
in_root test -f /usr/share/applications/tarvilon.desktop || fail "no desktop entry"
in_root test -f /usr/share/icons/hicolor/48x48/apps/tarvilon.png || fail "no icon"
in_root tarvilon-cli --help >/dev/null || fail "tarvilon-cli --help"

# The window starts, shows itself and keeps running until it is ended.
set +e
in_root timeout 5 env QT_QPA_PLATFORM=offscreen tarvilon
status=$?
set -e
((status == 124)) || fail "the window program ended by itself with status $status"

# A whole run: one page with one working link, served from this machine's loopback (the root
# shares its network).
printf '<a href="/ok.html">ok</a>\n' >"$site/index.html"
printf 'ok\n' >"$site/ok.html"
port_file=$site/port
python3 - "$site" "$port_file" <<'PY' &
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2] + ".part", "w").write(str(server.server_address[1]))
import os; os.rename(sys.argv[2] + ".part", sys.argv[2])
server.serve_forever()
PY
server=$!
for _ in $(seq 50); do [[ -f $port_file ]] && break; sleep 0.1; done
port=$(cat "$port_file")
in_root tarvilon-cli --delay 0 --no-color "http://127.0.0.1:$port/" >"$site/out.txt" || fail "tarvilon-cli run: $(cat "$site/out.txt")"
grep -q "127.0.0.1:$port" "$site/out.txt" || fail "the run's log does not name the site"
echo "deb install test passed: $(basename "$deb") installs with apt into a fresh $debian_root_suite root and runs"
