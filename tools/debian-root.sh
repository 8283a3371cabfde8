# Sourced by scripts that need a fresh Debian 12 minbase root, as a new user's machine has
# before anything of ours is installed (as root; debootstrap must be installed):
#   source tools/debian-root.sh
#   debian_root_make        # sets $root; the root is removed again when the script exits
#   in_root COMMAND...      # runs COMMAND in the root with a clean environment
#   debian_root_inside      # true when this process runs in such a root
# The base system is downloaded once and kept as a tarball in the cache
# (${TARVILON_DEB_TEST_CACHE:-~/.cache/tarvilon-deb-test}); the packages apt downloads in a root
# are kept there too, so a later root installs them without fetching them again. The root
# shares this machine's network, so it reaches servers on this machine's loopback.

debian_root_suite=bookworm
debian_root_cache=${TARVILON_DEB_TEST_CACHE:-$HOME/.cache/tarvilon-deb-test}
root=
debian_root_cleanups=()

debian_root_cleanup() {
  local m i
  for ((i = ${#debian_root_cleanups[@]} - 1; i >= 0; i--)); do
    eval "${debian_root_cleanups[i]}" || true
  done
  [[ -n $root && -d $root ]] || return 0
  for m in var/cache/apt/archives dev/pts dev proc ""; do
    if mountpoint -q "$root/$m"; then umount -l "$root/$m"; fi
  done
  rm -rf "$root"
}

# Runs CODE (a shell string) when the script exits, before the root is removed.
debian_root_on_exit() { debian_root_cleanups+=("$1"); }

debian_root_make() {
  local mirror base
  command -v debootstrap >/dev/null || { echo "debootstrap is not installed (tools/setup.sh)" >&2; return 2; }
  # The archive this machine's apt already uses for that suite.
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
    awk -v s=$debian_root_suite '$2 == s {print $1; exit}')
  [[ -n $mirror ]] || { echo "no $debian_root_suite entry in this machine's apt sources" >&2; return 2; }
  mkdir -p "$debian_root_cache/archives/partial"
  base=$debian_root_cache/$debian_root_suite-minbase.tar.gz
  root=$(mktemp -d /var/tmp/tarvilon-debian-root.XXXXXX)
  trap debian_root_cleanup EXIT
  # Two scripts at once would share the cache and its apt archives: the second waits for the
  # first to end.
  exec 9>"$debian_root_cache/lock"
  flock 9
  if [[ ! -f $base ]]; then
    echo "Downloading the $debian_root_suite base system once" >&2
    debootstrap --variant=minbase --make-tarball="$base.part" $debian_root_suite \
      "$root/tmp-mk" "$mirror" >/dev/null
    mv "$base.part" "$base"
    rm -rf "$root/tmp-mk"
  fi
  debootstrap --variant=minbase --unpack-tarball="$base" $debian_root_suite "$root" "$mirror" >/dev/null
  # The root a mount point of its own, as a system's root is: a mount namespace made inside
  # (unshare -m) can then keep its mounts to itself.
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount --bind "$debian_root_cache/archives" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  # A package's service (nginx, say) must not start inside the root: it would listen on this
  # machine's network. Debian's way to say so in a chroot.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod +x "$root/usr/sbin/policy-rc.d"
  # The mark that debian_root_inside looks for: a check that makes roots must not start itself
  # again inside its own.
  printf 'made by tools/debian-root.sh for a check\n' >"$root/etc/tarvilon-check-root"
  # apt's download sandbox user cannot write to the bind-mounted archives.
  printf 'APT::Sandbox::User "root";\n' >"$root/etc/apt/apt.conf.d/90tarvilon"
}

debian_root_inside() { [[ -f /etc/tarvilon-check-root ]]; }

in_root() {
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb "$@"
}
