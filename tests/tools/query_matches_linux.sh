#!/usr/bin/env bash
# zarnak-query.exe prints exactly the bytes of the Linux build of the same tree, by folder and
# through a drive letter: the rows on standard output and in the export file with CR LF, and
# every data format of a rectangle, a cone and a target list.
#
#   query_matches_linux.sh LINUX_BUILD WORK WINE_RUN WINE_PREFIX ZARNAK_QUERY_EXE
#
# LINUX_BUILD is the Linux build folder (its tools/zarnak-query and tools/zarnak-sample); where
# there is none the test is skipped (exit code 77). WORK is a folder of the test's own, for the
# catalogue and the outputs. The .exe runs through WINE_RUN (toolchain/wine-run) in WINE_PREFIX,
# where the drive f: is mapped to the catalogue's folder for as long as the test runs.
set -uo pipefail
linux=$1 work=$2 wine_run=$3 prefix=$4 exe=$5

if [ -z "$linux" ] || [ ! -x "$linux/tools/zarnak-query" ] || [ ! -x "$linux/tools/zarnak-sample" ]; then
  echo "no Linux build to compare with (ZARNAK_LINUX_BUILD: \"$linux\")"
  exit 77
fi

sky=$work/sky
mkdir -p "$work"
if [ ! -f "$sky/zone1725.acc" ]; then
  "$linux/tools/zarnak-sample" "$sky" --stars 50000 >/dev/null 2>&1 || {
    echo "zarnak-sample could not write $sky" >&2
    exit 1
  }
fi
mkdir -p "$prefix/dosdevices"
ln -sfn "$sky" "$prefix/dosdevices/f:"
trap 'rm -f "$prefix/dosdevices/f:"' EXIT
printf '%s\n' '# name ra dec' 'Nova-Ωμέγα 6:30:00 +1:00:00' 'south 7.25 -9.5' \
  'across0h 23:59:50 +0:10:00' >"$work/targets.txt"

queries=(
  "--ra1 5 --ra2 8 --dec1 -10 --dec2 10 --faint 18"
  "--ra1 5 --ra2 8 --dec1 -10 --dec2 10 --faint 18 --output {out}"
  "--ra1 6:0:0 --ra2 7:30:0 --dec1 -5 --dec2 5 --format tsv --sort bmag --output {out}"
  "--ra 6:30:0 --dec +1 --radius 90 --format csv --sort dist"
  "--ra 6:30:0 --dec +1 --radius 90 --format votable --limit 40 --output {out}"
  "--targets {targets} --radius 60 --format csv --nearest"
  "--targets {targets} --radius 45 --format votable"
)

# Runs one side of a comparison: the name of the side, then the command, whose standard output
# and standard error go to files of that name.
run() {
  local side=$1
  shift
  "$@" </dev/null >"$work/$side.txt" 2>"$work/$side.err"
}

failed=0
for query in "${queries[@]}"; do
  read -ra words <<<"$query"
  words=("${words[@]//\{targets\}/$work/targets.txt}")
  rm -f "$work/linux.out"
  if ! run linux "$linux/tools/zarnak-query" --catalog "$sky" "${words[@]//\{out\}/$work/linux.out}" ||
    { [ ! -s "$work/linux.txt" ] && [ ! -s "$work/linux.out" ]; }; then
    echo "the Linux build failed or wrote nothing: $query" >&2
    cat "$work/linux.err" >&2
    exit 1
  fi
  for catalog in "$sky" f:; do
    rm -f "$work/windows.out"
    differs=''
    run windows timeout 60 "$wine_run" "$prefix" "$exe" --catalog "$catalog" \
      "${words[@]//\{out\}/$work/windows.out}" || differs="exit code $?"
    cmp "$work/linux.txt" "$work/windows.txt" || differs="${differs:+$differs, }standard output"
    if [[ $query == *"{out}"* ]] && ! cmp "$work/linux.out" "$work/windows.out"; then
      differs="${differs:+$differs, }the --output file"
    fi
    if [ -n "$differs" ]; then
      echo "differs from the Linux build ($differs): --catalog $catalog $query" >&2
      cat "$work/windows.err" >&2
      failed=1
    fi
  done
done
[ "$failed" = 0 ] || exit 1
echo "zarnak-query.exe prints the bytes of the Linux build in ${#queries[@]} queries (rows, the" \
  "export file, CSV, TSV, VOTable; rectangle, cone, target list), by folder and by drive letter."
