#!/usr/bin/env bash
# Builds Тарвилон for 64-bit Windows on Debian 12, with mingw-w64 and Wine.
#   tools/windows/build.sh deps     - fetch the pinned Debian source packages (versions.txt) and
#                                     build the libraries once into the cache
#   tools/windows/build.sh build    - deps, then configure and build the `windows` preset
#   tools/windows/build.sh test     - build, the tests under Wine, then package and check the zip
#                                     and the installer (test-zip.sh, test-installer.sh)
#   tools/windows/build.sh package  - build, then make the zip a Windows user unpacks and the installer
#   tools/windows/build.sh cached   - exit status 0 when the cache for versions.txt is complete
#   tools/windows/build.sh ci       - for ./dev.sh test: build and test when the cache is there,
#                                     else exit 75 with the reason on the last line
# The cache lives in ${TARVILON_WINDOWS_CACHE:-~/.cache/tarvilon-windows}/<key of versions.txt>,
# outside the clone, so every clone and CI run on the machine shares it. TARVILON_JOBS limits the
# builds' parallelism, as for ./dev.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mingw=x86_64-w64-mingw32
jobs=${TARVILON_JOBS:-$(nproc)}
top=$(cmake -P "$here/cache_dir.cmake")
prefix=$top/prefix
src=$top/src
work=$top/work

version_of() {
  local v
  v=$(sed -n "s/^$1=//p" "$here/versions.txt")
  [[ -n $v ]] || { echo "no version of $1 in versions.txt" >&2; exit 2; }
  printf '%s\n' "$v"
}

log() { printf '%s [windows] %s\n' "$(date +%T)" "$*" >&2; }

# apt-get with a source list and state of our own: the machine's own entries, as deb-src. The
# system's apt configuration stays as it is.
apt_own=()
apt_setup() {
  local apt=$top/apt f
  mkdir -p "$apt/etc/sources.list.d" "$apt/state/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/etc/sources.list"
  rm -f "$apt/etc/sources.list.d/"*
  if [[ -f /etc/apt/sources.list ]]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt/etc/sources.list"
  fi
  for f in /etc/apt/sources.list.d/*.list; do
    [[ -e $f ]] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$apt/etc/sources.list.d/${f##*/}"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e $f ]] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt/etc/sources.list.d/${f##*/}"
  done
  apt_own=(-o "Dir::Etc::SourceList=$apt/etc/sources.list"
    -o "Dir::Etc::SourceParts=$apt/etc/sources.list.d"
    -o "Dir::State=$apt/state" -o "Dir::State::status=/var/lib/dpkg/status"
    -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root" -o "Debug::NoLocking=1")
  apt-get "${apt_own[@]}" -qq update
}

# Unpacks each pinned source package once into $src/<package>.
fetch() {
  local pkg ver
  mkdir -p "$src"
  for pkg in "$@"; do
    [[ -f $src/$pkg.done ]] && continue
    ((${#apt_own[@]})) || apt_setup
    ver=$(version_of "$pkg")
    log "fetching $pkg $ver"
    rm -rf "${src:?}/$pkg" "$src/fetch-$pkg"
    mkdir -p "$src/fetch-$pkg"
    (cd "$src/fetch-$pkg" && apt-get "${apt_own[@]}" -qq source "$pkg=$ver" >/dev/null)
    mv "$(find "$src/fetch-$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)" "$src/$pkg"
    mkdir -p "$src/orig"
    mv "$src/fetch-$pkg"/* "$src/orig/"
    rm -rf "$src/fetch-$pkg"
    touch "$src/$pkg.done"
  done
}

# On a failed library build, the end of the newest log says why (not on another exit while a
# build elsewhere writes into the cache).
building=
on_exit() {
  local rc=$?
  if ((rc)) && [[ -n $building ]] && ls "$work"/*.log >/dev/null 2>&1; then
    local newest
    newest=$(ls -t "$work"/*.log | head -1)
    log "failed; the end of $newest:"
    tail -n 40 "$newest" >&2
  fi
}
trap on_exit EXIT

cmake_deps=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DTARVILON_WINDOWS_BOOTSTRAP=ON
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")

# A library built with CMake: name, then its own options.
cmake_lib() {
  local name=$1
  shift
  rm -rf "${work:?}/$name"
  cmake -S "$src/$name" -B "$work/$name" "${cmake_deps[@]}" -DTARVILON_WINDOWS_PREFIX="$prefix" "$@" >"$work/$name.log" 2>&1
  cmake --build "$work/$name" -j "$jobs" >>"$work/$name.log" 2>&1
  cmake --install "$work/$name" >>"$work/$name.log" 2>&1
}

# ICU items QtCore needs for charset decoding (the converters and their aliases) and the locale
# data of root, English and Russian; the rest of the 31 MB data file is left out.
icu_keep() {
  grep -E '(^|/)(root|en|en_US|ru|ru_RU|res_index|pool)\.res$|^[^/]+\.(cnv|icu|nrm|spp)$|^coll/ucadata|^[a-z]+[A-Z][A-Za-z0-9]*\.res$' |
    grep -vE '^brkitr/|^(unames|uemoji|ulayout)\.icu$'
}

build_icu() {
  local host=$work/icu-host cross=$work/icu-cross data=$src/icu/source/data/in dat
  rm -rf "$host" "$cross"
  mkdir -p "$host" "$cross"
  # A cross build of ICU runs its own tools from a build for this machine.
  (cd "$host" && "$src/icu/source/configure" --disable-tests --disable-samples --disable-extras \
    && make -j "$jobs") >"$work/icu-host.log" 2>&1
  dat=$(cd "$data" && ls icudt*l.dat)
  if [[ ! -f $data/$dat.full ]]; then
    mkdir -p "$work/icu-dat"
    cp "$data/$dat" "$work/icu-dat/$dat"
    (
      cd "$work/icu-dat"
      export LD_LIBRARY_PATH=$host/lib
      "$host/bin/icupkg" -l "$dat" | sort >items.txt
      icu_keep <items.txt >keep.txt
      grep -vxFf keep.txt items.txt >drop.txt
      mkdir -p trimmed
      "$host/bin/icupkg" -r drop.txt "$dat" "trimmed/$dat"
    )
    mv "$data/$dat" "$data/$dat.full"
    mv "$work/icu-dat/trimmed/$dat" "$data/$dat"
  fi
  (cd "$cross" && "$src/icu/source/configure" --host=$mingw --with-cross-build="$host" \
    --prefix="$prefix" --enable-shared --disable-static --disable-tests --disable-samples \
    --disable-extras --disable-layoutex CC=$mingw-gcc-posix CXX=$mingw-g++-posix \
    && make -j "$jobs" && make install) >"$work/icu-cross.log" 2>&1
}

build_openssl() {
  rm -rf "$work/openssl"
  cp -a "$src/openssl" "$work/openssl"
  (cd "$work/openssl" && ./Configure mingw64 shared no-tests --prefix="$prefix" \
    --libdir=lib CC=$mingw-gcc-posix AR=$mingw-ar RANLIB=$mingw-ranlib RC=$mingw-windres \
    && make -j "$jobs" && make install_sw) >"$work/openssl.log" 2>&1
}

# Left out: modules the program does not use. Tablet events need wintab, which Debian's tarball
# drops; the offscreen platform the tests use needs Qt's own FreeType. OpenGL stays: the windows
# platform of 6.4.2 does not build without it.
build_qtbase() {
  rm -rf "$work/qt6-base"
  cmake -S "$src/qt6-base" -B "$work/qt6-base" "${cmake_deps[@]}" -DTARVILON_WINDOWS_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=ON -DQT_HOST_PATH=/usr -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_icu=ON -DICU_ROOT="$prefix" -DFEATURE_openssl=OFF \
    >"$work/qt6-base.log" 2>&1
  cmake --build "$work/qt6-base" -j "$jobs" >>"$work/qt6-base.log" 2>&1
  cmake --install "$work/qt6-base" >>"$work/qt6-base.log" 2>&1
}

build_httplib() {
  # Header-only on Windows: the whole header, as its source package ships it.
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp "$src/cpp-httplib/httplib.h" "$prefix/include/"
  printf '%s\n' "prefix=$prefix" "Name: cpp-httplib" "Description: header-only HTTP server and client" \
    "Version: $(version_of cpp-httplib | cut -d+ -f1)" \
    "Cflags: -I\${prefix}/include -DCPPHTTPLIB_OPENSSL_SUPPORT -DCPPHTTPLIB_ZLIB_SUPPORT" \
    "Libs: -L\${prefix}/lib -lssl -lcrypto -lz -lws2_32 -lcrypt32" >"$prefix/lib/pkgconfig/cpp-httplib.pc"
}

# The Qt translation the program loads, from Debian's own package of Qt's translations, where the
# Windows Qt looks for it; the tests and the zip take it from there.
install_translations() {
  mkdir -p "$prefix/translations"
  cp /usr/share/qt6/translations/qtbase_ru.qm "$prefix/translations/"
}

step() {
  local name=$1 start=$SECONDS
  shift
  [[ -f $top/$name.built ]] && return 0
  log "building $name"
  building=$name
  "$@"
  building=
  log "$name built in $((SECONDS - start)) s"
  touch "$top/$name.built"
}

deps() {
  "$root/tools/setup.sh" "$here/debian-packages.txt"
  # Two builds into one cache tread on each other's files: the second waits for the first.
  mkdir -p "$top"
  exec 8>"$top/lock"
  if ! flock -n 8; then
    log "another build is filling $top; waiting for it"
    flock 8
  fi
  step translations install_translations
  # Released once the cache is written: otherwise the tests, Wine and its lasting server that
  # this script starts afterwards would hold it too, and the next build would wait for them.
  if [[ -f $top/complete ]]; then
    exec 8>&-
    return 0
  fi
  local start=$SECONDS
  mkdir -p "$work" "$prefix"
  fetch qt6-base icu openssl curl libxlsxwriter googletest cpp-httplib
  step icu build_icu
  step openssl build_openssl
  # OpenSSL rather than Schannel: Wine's Schannel accepted a self-signed certificate, so only
  # OpenSSL with Windows' own store (CURLSSLOPT_NATIVE_CA) can be shown to check certificates
  # here. No CA file path: it would be this machine's.
  step curl cmake_lib curl -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF -DOPENSSL_ROOT_DIR="$prefix"
  step libxlsxwriter cmake_lib libxlsxwriter -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  step googletest cmake_lib googletest -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON
  step cpp-httplib build_httplib
  step qt6-base build_qtbase
  rm -rf "$work"
  touch "$top/complete"
  exec 8>&-
  log "libraries ready in $prefix ($((SECONDS - start)) s)"
}

dll_dirs() {
  printf '%s\n' "$prefix/bin" /usr/lib/gcc/$mingw/*-posix /usr/$mingw/lib
}

project_build() {
  deps
  cd "$root"
  cmake --preset windows -DTARVILON_WERROR="${TARVILON_WERROR:-OFF}" >/dev/null
  cmake --build --preset windows -j "$jobs"
}

# The DLLs a program or DLL imports that are not Windows' own, found in the build's DLL folders,
# and theirs in turn.
copy_imports() {
  local stage=$1 queue=("${@:2}") file name dir found
  local -A seen=()
  while ((${#queue[@]})); do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r name; do
      [[ -n ${seen[${name,,}]:-} ]] && continue
      seen[${name,,}]=1
      found=
      while read -r dir; do
        found=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
        [[ -n $found ]] && break
      done < <(dll_dirs)
      [[ -n $found ]] || continue # a system DLL
      cp "$found" "$stage/"
      queue+=("$stage/${found##*/}")
    done < <($mingw-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
}

# The zip and the installer from the build made by project_build.
package_zip() {
  local build=$root/build/windows version name stage zip
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  name=tarvilon-$version-windows-x64
  stage=$build/zip/$name
  zip=$build/$name.zip
  rm -rf "$build/zip" "$zip"
  cmake --install "$build" --prefix "$stage" >/dev/null
  mkdir -p "$stage/plugins/platforms" "$stage/plugins/styles" "$stage/translations" "$stage/licenses"
  cp "$prefix/plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
  cp "$prefix/plugins/styles/"*.dll "$stage/plugins/styles/" 2>/dev/null || true
  copy_imports "$stage" "$stage"/*.exe "$stage"/plugins/*/*.dll
  # Symbols are for debugging here, not for the user (the compiler's runtime carries 20 MB).
  $mingw-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/plugins/*/*.dll
  cp "$prefix/translations/"*.qm "$stage/translations/"
  printf '[Paths]\r\nPrefix = .\r\nPlugins = plugins\r\nTranslations = translations\r\n' >"$stage/qt.conf"
  sed 's/$/\r/' "$root/packaging/windows/README.txt" >"$stage/README.txt"
  sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
  local pkg lic
  for pkg in qt6-base icu openssl curl libxlsxwriter; do
    for lic in LICENSES/LGPL-3.0-only.txt LICENSES/GPL-3.0-only.txt LICENSE LICENSE.txt COPYING License.txt; do
      [[ -f $src/$pkg/$lic ]] && cp "$src/$pkg/$lic" "$stage/licenses/$pkg-${lic##*/}"
    done
  done
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licenses/zlib-copyright" 2>/dev/null || true
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime-copyright" 2>/dev/null || true
  cp /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/mingw-w64-copyright" 2>/dev/null || true
  (cd "$build/zip" && cmake -E tar cf "$zip" --format=zip "$name")
  log "$zip: $(du -k "$zip" | cut -f1) KB packed, $(du -sk "$stage" | cut -f1) KB unpacked"
  "$here/make-installer.sh" "$stage" "$build/tarvilon-$version-setup-x64.exe"
  log "$build/tarvilon-$version-setup-x64.exe: $(du -k "$build/tarvilon-$version-setup-x64.exe" | cut -f1) KB"
}

# For ./dev.sh test: a machine where Wine starts no program ends with status 75.
wine_runs() {
  if ! "$here/wine-run.sh" "$(dll_dirs | paste -sd:)" "$root/build/windows/cli/tarvilon-cli.exe" --help >/dev/null 2>&1; then
    echo "Wine cannot run a program on this machine (the build itself succeeded)"
    exit 75
  fi
}

# The one sequence of `test` and `ci`: build once, the tests under Wine, then the zip and the
# installer made from that build and checked. A first argument runs between build and tests.
build_and_check() {
  project_build
  "$@"
  ctest --preset windows
  package_zip
  "$here/test-zip.sh"
  "$here/test-installer.sh"
}

case "${1:-}" in
  deps) deps ;;
  cached) [[ -f $top/complete ]] ;;
  build) project_build ;;
  test) build_and_check ;;
  package)
    project_build
    package_zip
    ;;
  ci)
    # What the machine lacks ends with status 75 and the reason on the last line (./dev.sh test
    # lists the step as skipped); a failed build or test fails.
    if [[ ! -f $top/complete ]]; then
      echo "no Windows library cache in $top (tools/windows/build.sh deps makes it once)"
      exit 75
    fi
    if ! "$root/tools/setup.sh" "$here/debian-packages.txt" >/dev/null; then
      echo "the packages of tools/windows/debian-packages.txt could not be installed"
      exit 75
    fi
    build_and_check wine_runs
    ;;
  *)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0" >&2
    exit 2
    ;;
esac
