#!/usr/bin/env bash
# Installs the .deb with `apt install ./tarvilon_*.deb` into a fresh Debian 12 root made by
# debootstrap, then runs both programs there: the window on the offscreen platform for a few
# seconds, and tarvilon-cli against a one-page site served on loopback from this machine.
#   packaging/test-deb-install.sh [tarvilon_*.deb]      (as root; debootstrap must be installed)
# The base system is kept as a tarball in ~/.cache/tarvilon-deb-test, so later runs skip the
# download; the root itself is made anew every time.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build/default/tarvilon_*.deb 2>/dev/null | head -1)}
[[ -f $deb ]] || { echo "no .deb: run cmake --build --preset default && cpack --preset deb" >&2; exit 2; }
deb=$(realpath "$deb")
suite=bookworm
# The archive this machine's apt already uses for that suite.
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
  awk -v s=$suite '$2 == s {print $1; exit}')
[[ -n $mirror ]] || { echo "no $suite entry in this machine's apt sources" >&2; exit 2; }

cache=${TARVILON_DEB_TEST_CACHE:-$HOME/.cache/tarvilon-deb-test}
base=$cache/$suite-minbase.tar.gz
mkdir -p "$cache"
root=$(mktemp -d /var/tmp/tarvilon-deb-root.XXXXXX)
site=$(mktemp -d)
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null || true
  for m in dev/pts dev proc; do umountpoint=$root/$m; mountpoint -q "$umountpoint" && umount -l "$umountpoint"; done
  rm -rf "$root" "$site"
}
trap cleanup EXIT

if [[ ! -f $base ]]; then
  echo "Downloading the $suite base system once" >&2
  debootstrap --variant=minbase --make-tarball="$base.part" $suite "$root/tmp-mk" "$mirror" >/dev/null
  mv "$base.part" "$base"
  rm -rf "$root/tmp-mk"
fi
debootstrap --variant=minbase --unpack-tarball="$base" $suite "$root" "$mirror" >/dev/null
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
in_root apt-get -o APT::Sandbox::User=root -qq update
DEBIAN_FRONTEND=noninteractive in_root apt-get -o APT::Sandbox::User=root -y -qq install "./tmp/${deb##*/}" >/dev/null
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
echo "deb install test passed: $(basename "$deb") installs with apt into a fresh $suite root and runs"
