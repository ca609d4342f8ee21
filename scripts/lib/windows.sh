# Shared by the Windows scripts: what the build for Windows needs, each in a prefix of its own
# in a cache folder outside the clone (ZARNAK_WINDOWS_CACHE, default /var/cache/zarnak) that
# later runs and other clones find again; and Wine, which runs the programs built for Windows.
#
# - Qt 6, static, cross-built with mingw-w64 from Debian's own source of the Qt that the Linux
#   build uses (with Debian's patches where the package source serves them), with the host
#   tools of qt6-base-dev-tools (once per machine: minutes);
# - GoogleTest, built from Debian's /usr/src/googletest;
# - CLI11's headers and CMake files, copied from Debian's package into a prefix of their own
#   (its CMake files, where they lie, would add /usr/include to a build for Windows);
# - CFITSIO, static, cross-built with mingw-w64 from the upstream tarball of Debian's source of
#   the version the Linux build uses, against the zlib of libz-mingw-w64-dev;
# - cpp-httplib's single header, from Debian's source of the version the Linux build links
#   (Debian's package holds the library split into a header and a shared library).
# A lock keeps two runs from building one prefix at once, and a prefix counts only once its
# `.complete` mark is written.

ZARNAK_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine wine64 nsis fonts-liberation fonts-croscore fonts-dejavu-core
  qt6-base-dev-tools dpkg-dev googletest libcli11-dev icoutils
  libcfitsio-dev libz-mingw-w64-dev libcpp-httplib-dev
)

ZARNAK_WINDOWS_CACHE=${ZARNAK_WINDOWS_CACHE:-/var/cache/zarnak}
ZARNAK_QT_VERSION=6.4.2
ZARNAK_QT_PREFIX=$ZARNAK_WINDOWS_CACHE/qt-$ZARNAK_QT_VERSION-mingw-w64-static

# The prefixes of GoogleTest and CLI11 carry the version of the Debian package they come from,
# so that an upgrade builds them anew; known once the packages are installed.
zarnak_windows_set_prefixes() {
  ZARNAK_GTEST_PREFIX=$ZARNAK_WINDOWS_CACHE/googletest-$(dpkg-query -W -f='${Version}' googletest)-mingw-w64
  ZARNAK_CLI11_PREFIX=$ZARNAK_WINDOWS_CACHE/cli11-$(dpkg-query -W -f='${Version}' libcli11-dev)
  ZARNAK_CFITSIO_VERSION=$(dpkg-query -W -f='${Version}' libcfitsio-dev)
  ZARNAK_CFITSIO_PREFIX=$ZARNAK_WINDOWS_CACHE/cfitsio-$ZARNAK_CFITSIO_VERSION-mingw-w64-static
  ZARNAK_HTTPLIB_VERSION=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
  ZARNAK_HTTPLIB_PREFIX=$ZARNAK_WINDOWS_CACHE/cpp-httplib-$ZARNAK_HTTPLIB_VERSION
}

zarnak_windows_toolchain() { echo "$(zarnak_root)/toolchain/mingw-w64-x86_64.cmake"; }

# Runs "$@" under the lock of one prefix unless the prefix is complete; the command builds
# into the prefix, which is marked complete afterwards.
zarnak_cached_prefix() {
  local prefix=$1
  shift
  [ -f "$prefix/.complete" ] && return 0
  zarnak_as_root mkdir -p "$ZARNAK_WINDOWS_CACHE"
  zarnak_as_root chown "$(id -u):$(id -g)" "$ZARNAK_WINDOWS_CACHE" 2>/dev/null || true
  (
    flock 9
    [ -f "$prefix/.complete" ] && exit 0
    rm -rf "$prefix"
    "$@"
    touch "$prefix/.complete"
  ) 9>"$prefix.lock"
}

# Adds the source lines of the archive apt already uses, once, so that apt-get source works.
zarnak_enable_sources() {
  if apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: $ZARNAK_QT_VERSION"; then
    return 0
  fi
  local list=/etc/apt/sources.list.d/zarnak-sources.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ &&
    ! grep -qs '^deb-src' /etc/apt/sources.list; then
    zarnak_as_root tee "$list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  fi
  zarnak_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

# Debian's source of a package as the package source serves it, and unpacked from whatever
# came. `apt-get source` brings the .dsc, the upstream tarball and Debian's part; which of them a
# source serves differs between machines and days (Debian's part answered 404 on some), so
# nothing here counts on more than the upstream tarball.
#
# zarnak_fetch_source PACKAGE VERSION DIR: downloads into DIR what the package source serves of
# PACKAGE=VERSION, or of the newest version when that one is gone; fails only when no upstream
# tarball came.
zarnak_fetch_source() {
  local package=$1 version=$2 dir=$3
  mkdir -p "$dir"
  (cd "$dir" && apt-get source --download-only "$package=$version" >/dev/null 2>&1) || true
  if ! zarnak_upstream_tarball "$dir" "$package" >/dev/null; then
    (cd "$dir" && apt-get source --download-only "$package" >/dev/null 2>&1) || true
  fi
  zarnak_upstream_tarball "$dir" "$package" >/dev/null || {
    echo "The package source served no upstream tarball of $package $version" >&2
    return 1
  }
}

# The upstream tarball of PACKAGE in DIR (not a signature, not an extra component).
zarnak_upstream_tarball() {
  local dir=$1 package=$2 file
  for file in "$dir/${package}_"*.orig.tar.*; do
    case $file in *.asc | *.sig) continue ;; esac
    [ -f "$file" ] && { echo "$file"; return 0; }
  done
  return 1
}

# Debian's part of PACKAGE in DIR, in either of its formats, where it came.
zarnak_debian_part() {
  local dir=$1 package=$2 file
  for file in "$dir/${package}_"*.debian.tar.* "$dir/${package}_"*.diff.gz; do
    [ -f "$file" ] && { echo "$file"; return 0; }
  done
  return 1
}

# zarnak_unpack_source DIR PACKAGE DEST upstream|patched: the source downloaded into DIR,
# unpacked into DEST (which must not exist). "upstream" takes the upstream tarball alone, whatever
# else came; "patched" applies Debian's patches where Debian's part came and they apply (they hold
# the security fixes Debian made to that version), and otherwise says so and takes the upstream
# tarball alone, so that the build goes on from either shape of the download.
zarnak_unpack_source() {
  local dir=$1 package=$2 dest=$3 form=$4 dsc
  if [ "$form" = patched ] && zarnak_debian_part "$dir" "$package" >/dev/null; then
    dsc=$(ls "$dir/${package}_"*.dsc 2>/dev/null | head -1)
    if [ -n "$dsc" ] && dpkg-source --no-check -x "$dsc" "$dest" >"$dest.log" 2>&1; then
      rm -f "$dest.log"
      return 0
    fi
    echo "Debian's patches of $package did not apply (see below); building its upstream source alone"
    tail -5 "$dest.log"
    rm -rf "$dest" "$dest.log"
  elif [ "$form" = patched ]; then
    echo "No Debian part of $package came from the package source; building its upstream source alone"
  fi
  local tarball
  tarball=$(zarnak_upstream_tarball "$dir" "$package") || return 1
  mkdir -p "$dest.unpack"
  tar -xf "$tarball" -C "$dest.unpack"
  # The tarball's one top folder, or its files themselves where it has none.
  local top=("$dest.unpack"/*)
  if [ ${#top[@]} -eq 1 ] && [ -d "${top[0]}" ]; then
    mv "${top[0]}" "$dest"
    rmdir "$dest.unpack"
  else
    mv "$dest.unpack" "$dest"
  fi
}

# Unpacks Debian's qtbase source into $1, with Debian's patches where they came and apply.
zarnak_qt_source() {
  local dir=$1
  zarnak_fetch_source qt6-base "$ZARNAK_QT_VERSION+dfsg-10" "$dir/download"
  zarnak_unpack_source "$dir/download" qt6-base "$dir/qtbase" patched
  rm -rf "$dir/download"
}

# The features a program of this project needs, and those Debian's tarball cannot give on
# Windows: the Wintab sources of tablet input are left out of it, and Direct2D and
# DirectWrite 3 need headers mingw-w64 lacks in this version.
zarnak_qt_configure_options() {
  echo -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_opengl=ON -DINPUT_opengl=desktop \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_png=ON -DFEATURE_system_png=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF
}

zarnak_build_windows_qt() {
  echo "Building Qt $ZARNAK_QT_VERSION for Windows into $ZARNAK_QT_PREFIX (once per machine)"
  zarnak_enable_sources
  local work=$ZARNAK_WINDOWS_CACHE/qt-work log=$ZARNAK_WINDOWS_CACHE/qt-build.log
  rm -rf "$work"
  zarnak_qt_source "$work/src"
  # shellcheck disable=SC2046
  cmake -S "$work/src/qtbase" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$(zarnak_windows_toolchain)" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$ZARNAK_QT_PREFIX" \
    $(zarnak_qt_configure_options) >"$log" 2>&1 || { tail -40 "$log"; return 1; }
  cmake --build "$work/build" >>"$log" 2>&1 || { grep -m5 -A10 'FAILED' "$log"; return 1; }
  cmake --install "$work/build" >>"$log" 2>&1
  cp "$work/src/qtbase/LICENSES/LGPL-3.0-only.txt" "$ZARNAK_QT_PREFIX/"
  rm -rf "$work"
}

zarnak_build_windows_gtest() {
  local work=$ZARNAK_WINDOWS_CACHE/googletest-work
  rm -rf "$work"
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(zarnak_windows_toolchain)" \
    -DCMAKE_INSTALL_PREFIX="$ZARNAK_GTEST_PREFIX" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$work" >/dev/null
  cmake --install "$work" >/dev/null
  rm -rf "$work"
}

zarnak_copy_windows_cli11() {
  mkdir -p "$ZARNAK_CLI11_PREFIX/include" "$ZARNAK_CLI11_PREFIX/share/cmake"
  cp -r /usr/include/CLI "$ZARNAK_CLI11_PREFIX/include/"
  cp -r /usr/share/cmake/CLI11 "$ZARNAK_CLI11_PREFIX/share/cmake/"
}

# CFITSIO from Debian's source of the version installed for Linux, static, without the network
# drivers (curl) and without threads; zlib is the mingw-w64 one. Always the upstream tarball:
# Debian's patches fit its own Linux build (the system's cfortran.h among them, which mingw-w64
# lacks), so the library is the same whichever parts the package source serves.
zarnak_build_windows_cfitsio() {
  echo "Building CFITSIO $ZARNAK_CFITSIO_VERSION for Windows into $ZARNAK_CFITSIO_PREFIX"
  zarnak_enable_sources
  local work=$ZARNAK_WINDOWS_CACHE/cfitsio-work
  rm -rf "$work"
  zarnak_fetch_source cfitsio "$ZARNAK_CFITSIO_VERSION" "$work/download"
  zarnak_build_windows_cfitsio_from "$work/download" "$ZARNAK_CFITSIO_PREFIX" "$work"
  rm -rf "$work"
}

# zarnak_build_windows_cfitsio_from DOWNLOAD PREFIX WORK: CFITSIO built from the source
# downloaded into DOWNLOAD, in the folder WORK, and installed into PREFIX.
zarnak_build_windows_cfitsio_from() {
  local download=$1 prefix=$2 work=$3 log=$3/build.log
  mkdir -p "$work"
  rm -rf "$work/cfitsio" "$work/build"
  zarnak_unpack_source "$download" cfitsio "$work/cfitsio" upstream
  cmake -S "$work/cfitsio" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(zarnak_windows_toolchain)" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DUSE_CURL=OFF -DUSE_PTHREADS=OFF -DTESTS=OFF -DUTILS=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >"$log" 2>&1 || {
    tail -40 "$log"
    return 1
  }
  cmake --build "$work/build" >>"$log" 2>&1 || { grep -m5 -A10 'FAILED' "$log"; return 1; }
  cmake --install "$work/build" >>"$log" 2>&1
  cp "$work/cfitsio/License.txt" "$prefix/"
}

# cpp-httplib's header as its source has it (the whole library, inline), with its licence, and
# with Debian's patches where they came and apply: they hold the security fixes of the version
# the Linux build links.
zarnak_copy_windows_httplib() {
  echo "Taking cpp-httplib $ZARNAK_HTTPLIB_VERSION's header for Windows into $ZARNAK_HTTPLIB_PREFIX"
  zarnak_enable_sources
  local work=$ZARNAK_WINDOWS_CACHE/cpp-httplib-work
  rm -rf "$work"
  zarnak_fetch_source cpp-httplib "$ZARNAK_HTTPLIB_VERSION" "$work/download"
  zarnak_copy_windows_httplib_from "$work/download" "$ZARNAK_HTTPLIB_PREFIX" "$work"
  rm -rf "$work"
}

# zarnak_copy_windows_httplib_from DOWNLOAD PREFIX WORK
zarnak_copy_windows_httplib_from() {
  local download=$1 prefix=$2 work=$3
  mkdir -p "$work" "$prefix/include"
  rm -rf "$work/src"
  zarnak_unpack_source "$download" cpp-httplib "$work/src" patched
  cp "$work/src/httplib.h" "$prefix/include/"
  cp "$work/src/LICENSE" "$prefix/"
}

# Everything the build for Windows needs, installed or built where missing.
zarnak_windows_dependencies() {
  zarnak_install_missing "${ZARNAK_WINDOWS_PACKAGES[@]}"
  zarnak_windows_set_prefixes
  zarnak_cached_prefix "$ZARNAK_QT_PREFIX" zarnak_build_windows_qt
  zarnak_cached_prefix "$ZARNAK_GTEST_PREFIX" zarnak_build_windows_gtest
  zarnak_cached_prefix "$ZARNAK_CLI11_PREFIX" zarnak_copy_windows_cli11
  zarnak_cached_prefix "$ZARNAK_CFITSIO_PREFIX" zarnak_build_windows_cfitsio
  zarnak_cached_prefix "$ZARNAK_HTTPLIB_PREFIX" zarnak_copy_windows_httplib
}

# The prefixes for the toolchain file, as a CMake list.
zarnak_windows_prefixes() {
  zarnak_windows_set_prefixes
  echo "$ZARNAK_QT_PREFIX;$ZARNAK_GTEST_PREFIX;$ZARNAK_CLI11_PREFIX;$ZARNAK_CFITSIO_PREFIX;$ZARNAK_HTTPLIB_PREFIX"
}

# Wine, for the programs built for Windows: one prefix per build folder, made before anything
# runs in it, with the drive e: mapped to a folder of the build (through the prefix's
# dosdevices) for the tests that read a catalogue through a drive letter. One wineserver serves
# the whole run: started persistent before the first program, so that no Wine helper started by
# a test holds CTest's output open after the test; stopped at the end. Wine's own add-ons (.NET,
# the HTML engine) are never asked for, and its debug messages are off.
zarnak_wine_environment() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# Runs the command "$@" (wine, wineboot, or a command that starts them) with the address-space
# randomisation off, which Wine needs to start every time (see toolchain/wine-run).
zarnak_wine() {
  setarch "$(uname -m)" -R "$@"
}

# Makes the prefix $1 where missing, starts its wineserver and boots it (wineboot's output in
# the file $2); a program that faults there ends at once, with no debugger waiting for someone
# to look.
zarnak_wine_boot() {
  local prefix=$1 log=$2
  mkdir -p "$prefix"
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
  if ! WINEPREFIX=$prefix wineserver -p </dev/null >/dev/null 2>&1; then
    echo "wineserver did not start" >&2
    return 1
  fi
  if ! WINEPREFIX=$prefix zarnak_wine timeout 300 wineboot -i </dev/null >"$log" 2>&1; then
    echo "wineboot failed:" >&2
    tail -20 "$log" >&2
    return 1
  fi
  WINEPREFIX=$prefix zarnak_wine wine reg add \
    'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
    </dev/null >/dev/null 2>&1
}

zarnak_wine_start() {
  local build=$1
  zarnak_wine_environment "$build/wine"
  mkdir -p "$build/drive-e"
  zarnak_wine_boot "$WINEPREFIX" "$build/wineboot.log" || return 1
  ln -sfn "$build/drive-e" "$WINEPREFIX/dosdevices/e:"
  touch "$build/drive-e/zarnak-test-drive"
  # Windows has Arial and MS Sans Serif, and Wine has neither: its windows draw them with
  # Arimo, of Arial's widths, whose regular face Wine renders smoothed and evenly spaced (it
  # renders the system's Liberation Sans unevenly at these sizes). Wine takes a replacement only
  # for a name it has no font of.
  local name
  for name in Arial 'MS Sans Serif' 'Microsoft Sans Serif'; do
    zarnak_wine wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /t REG_SZ \
      /d Arimo /f </dev/null >/dev/null 2>&1
  done
  # Windows keeps its fonts in its Fonts folder, and there the offscreen platform of the widget
  # tests reads them (tests/support/offscreen_fonts.h); Wine's own Fonts folder stays empty, its
  # programs drawing the system's fonts through fontconfig. The faces the tests draw with go
  # there: Liberation Sans and Arimo, of Arial's widths, and the wider DejaVu faces.
  ln -sf /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf \
    /usr/share/fonts/truetype/croscore/Arimo-*.ttf \
    /usr/share/fonts/truetype/dejavu/DejaVu*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
}

# German regional settings, for the tests that ask for them: a prefix of their own,
# build-windows/wine-de, in which every program starts in the German locale, the services
# included. Wine gives a program the regional settings of the C library's locale it starts in
# (compiled here, since Debian installs none but C.UTF-8), and when they differ from those in
# the prefix's registry it writes its own there, for the whole user: in a prefix shared with
# programs in English settings, one of them starting meanwhile (a driver host that the services
# start on demand) puts English ones back under a German program before it reads them.
zarnak_wine_start_german() {
  local build=$1
  if [ ! -d "$build/locale/de_DE.UTF-8" ]; then
    mkdir -p "$build/locale"
    localedef -i de_DE -f UTF-8 "$build/locale/de_DE.UTF-8" 2>/dev/null || true
  fi
  ZARNAK_WINE_GERMAN=$build/wine-de
  LC_ALL=de_DE.UTF-8 LOCPATH=$build/locale zarnak_wine_boot "$ZARNAK_WINE_GERMAN" \
    "$build/wineboot-de.log" || return 1
}

zarnak_wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  [ -n "${ZARNAK_WINE_GERMAN:-}" ] && WINEPREFIX=$ZARNAK_WINE_GERMAN wineserver -k >/dev/null 2>&1 ||
    true
}
