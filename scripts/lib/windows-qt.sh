# Shared by the Windows scripts: a static Qt 6 for Windows, cross-built with mingw-w64 from
# Debian's own source of the Qt that the Linux build uses, with the host tools of
# qt6-base-dev-tools. Built once per machine into a cache folder outside the clone
# (ZARNAK_WINDOWS_CACHE, default /var/cache/zarnak), which later runs and other clones find
# again; a lock keeps two runs from building it at once, and the prefix counts only once its
# `.complete` mark is written.

ZARNAK_WINDOWS_CACHE=${ZARNAK_WINDOWS_CACHE:-/var/cache/zarnak}
ZARNAK_QT_VERSION=6.4.2
ZARNAK_QT_PREFIX=$ZARNAK_WINDOWS_CACHE/qt-$ZARNAK_QT_VERSION-mingw-w64-static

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

# Unpacks Debian's qtbase source with Debian's patches applied into $1.
zarnak_qt_source() {
  local dir=$1
  mkdir -p "$dir"
  (
    cd "$dir"
    apt-get source --download-only "qt6-base=$ZARNAK_QT_VERSION+dfsg-10" >/dev/null 2>&1 ||
      apt-get source --download-only qt6-base >/dev/null
    rm -rf qtbase-everywhere-src-*/
    dpkg-source --no-check -x qt6-base_*.dsc qtbase >/dev/null
  )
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

# Builds the static Qt into $ZARNAK_QT_PREFIX unless a finished one is there.
zarnak_windows_qt() {
  [ -f "$ZARNAK_QT_PREFIX/.complete" ] && return 0
  zarnak_as_root mkdir -p "$ZARNAK_WINDOWS_CACHE"
  zarnak_as_root chown "$(id -u):$(id -g)" "$ZARNAK_WINDOWS_CACHE" 2>/dev/null || true
  (
    flock 9
    [ -f "$ZARNAK_QT_PREFIX/.complete" ] && exit 0
    echo "Building Qt $ZARNAK_QT_VERSION for Windows into $ZARNAK_QT_PREFIX (once per machine)"
    zarnak_enable_sources
    local work=$ZARNAK_WINDOWS_CACHE/work
    rm -rf "$work" "$ZARNAK_QT_PREFIX"
    zarnak_qt_source "$work/src"
    # shellcheck disable=SC2046
    cmake -S "$work/src/qtbase" -B "$work/build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$(zarnak_root)/toolchain/mingw-w64-x86_64.cmake" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DCMAKE_INSTALL_PREFIX="$ZARNAK_QT_PREFIX" \
      $(zarnak_qt_configure_options) >"$ZARNAK_WINDOWS_CACHE/qt-configure.log" 2>&1 ||
      { tail -40 "$ZARNAK_WINDOWS_CACHE/qt-configure.log"; exit 1; }
    cmake --build "$work/build" >"$ZARNAK_WINDOWS_CACHE/qt-build.log" 2>&1 ||
      { grep -m5 -B2 -A10 'FAILED\|error:' "$ZARNAK_WINDOWS_CACHE/qt-build.log"; exit 1; }
    cmake --install "$work/build" >/dev/null
    cp "$work/src/qtbase/LICENSES/LGPL-3.0-only.txt" "$ZARNAK_QT_PREFIX/" 2>/dev/null ||
      cp "$work/src/qtbase/LICENSE.LGPL3" "$ZARNAK_QT_PREFIX/" 2>/dev/null || true
    rm -rf "$work"
    touch "$ZARNAK_QT_PREFIX/.complete"
  ) 9>"$ZARNAK_WINDOWS_CACHE/qt.lock"
}
