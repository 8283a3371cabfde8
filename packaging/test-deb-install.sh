#!/usr/bin/env bash
# Installs the .deb with `apt install --no-install-recommends ./tarvilon_*.deb` into a fresh
# Debian 12 root made by debootstrap, as a minimal system does, then runs both programs there:
# the window on the offscreen platform for a few seconds, and tarvilon-cli against a one-page
# site served on loopback from this machine, over http and over https (its certificate refused,
# then trusted through the root's own certificate store).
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
in_root env DEBIAN_FRONTEND=noninteractive apt-get -y -qq install --no-install-recommends \
  "./tmp/${deb##*/}" >/dev/null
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
# shares its network), over http and over https with a certificate for 127.0.0.1.
printf '<a href="/ok.html">ok</a>\n' >"$site/index.html"
printf 'ok\n' >"$site/ok.html"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$site/key.pem" -out "$site/cert.pem" 2>/dev/null
ports=$site/ports
python3 - "$site" "$ports" <<'PY' &
import functools, http.server, os, ssl, sys, threading
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
site, ports = sys.argv[1], sys.argv[2]
handler = functools.partial(Quiet, directory=site)
plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
tls = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(site, "cert.pem"), os.path.join(site, "key.pem"))
tls.socket = context.wrap_socket(tls.socket, server_side=True)
threading.Thread(target=tls.serve_forever, daemon=True).start()
open(ports + ".part", "w").write("%d %d\n" % (plain.server_address[1], tls.server_address[1]))
os.rename(ports + ".part", ports)
plain.serve_forever()
PY
server=$!
for _ in $(seq 50); do [[ -f $ports ]] && break; sleep 0.1; done
read -r port tls_port <"$ports"
run_cli() { in_root tarvilon-cli --delay 0 --no-color "$1" >"$site/out.txt"; }
run_cli "http://127.0.0.1:$port/" || fail "tarvilon-cli run: $(cat "$site/out.txt")"
grep -q "127.0.0.1:$port" "$site/out.txt" || fail "the run's log does not name the site"

# https: the certificate is checked against the root's store, which does not hold it yet...
tls_url="https://127.0.0.1:$tls_port/"
if run_cli "$tls_url"; then fail "an untrusted certificate was accepted: $(cat "$site/out.txt")"; fi
grep -q "сертификат TLS не доверен" "$site/out.txt" ||
  fail "https without the certificate trusted: $(cat "$site/out.txt")"
# ...and is accepted once it is added there as an administrator adds a root.
cp "$site/cert.pem" "$root/usr/local/share/ca-certificates/tarvilon-test.crt"
in_root update-ca-certificates >/dev/null 2>&1 || fail "update-ca-certificates in the root"
run_cli "$tls_url" || fail "https with the certificate trusted: $(cat "$site/out.txt")"
grep -q "Готово  ·  Страниц: 2  ·  Битых: 0" "$site/out.txt" ||
  fail "the https run did not check both pages: $(cat "$site/out.txt")"
echo "deb install test passed: $(basename "$deb") installs with apt, without recommends, into a" \
  "fresh $debian_root_suite root and checks sites over http and https"
