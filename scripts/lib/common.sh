# Shared by the scripts: the packages the program needs, installed from Debian when missing.
# Works as root and as a normal user with sudo.

# What building and running the three programs and the Python package needs (scripts/run
# installs only these)...
ZARNAK_RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev libcli11-dev libcfitsio-dev libcpp-httplib-dev
  fonts-liberation
  python3-dev pybind11-dev python3-numpy
)
# ... and everything, for the tests, the benchmarks, the fuzzers and the package (scripts/test).
ZARNAK_PACKAGES=(
  "${ZARNAK_RUN_PACKAGES[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox
  clang libclang-rt-14-dev
  poppler-utils librsvg2-bin python3 python3-astropy python3-pyvo stilts topcat aladin imagemagick
  fitsverify python3-fitsio
  python3-pytest python3-scipy
  python3-dask python3-distributed python3-pandas iproute2
  locales
  help2man dpkg-dev file lintian appstream man-db
)

zarnak_root() { cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd; }

zarnak_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whichever of the given packages (default: all of the above) are missing.
zarnak_install_missing() {
  local wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${ZARNAK_PACKAGES[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  zarnak_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  zarnak_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Writes the sample catalogue into sample-catalog/ with the zarnak-sample of build folder DIR,
# once: zarnak_sample_catalog DIR
zarnak_sample_catalog() {
  local catalog
  catalog=$(zarnak_root)/sample-catalog
  if [ ! -f "$catalog/.complete" ]; then
    rm -rf "$catalog"
    "$1/tools/zarnak-sample" "$catalog"
    touch "$catalog/.complete"
  fi
}

# Configures and builds one build folder: zarnak_build DIR [cmake options...]
zarnak_build() {
  local dir=$1
  shift
  cmake -S "$(zarnak_root)" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}
