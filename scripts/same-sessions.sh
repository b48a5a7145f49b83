#!/usr/bin/env bash
# Shows that a change leaves the viewer's sessions exactly as they were: runs
# a table of headless sessions (every sample object and two icospheres, each
# viewing mode, the prompts, the near-plane cut, the usage screen and a
# refused file) with the viewer built from a git revision and with the one
# built from the working tree, and compares their traces, snapshots, standard
# output and exit status byte for byte.
#
#   scripts/same-sessions.sh [REV]                (default REV: main)
#   scripts/same-sessions.sh --bins OLD_KAL NEW_KAL
#
# Exit status 0 when every session is identical, 1 when one differs (each
# difference is listed), 2 on bad usage or a failed build. KEEP=DIR keeps
# the sessions' outputs in DIR for a closer look.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="${JOBS:-4}"

work="$(mktemp -d)"
cleanup() {
  if [ -n "${ref_tree:-}" ]; then git worktree remove --force "$ref_tree" >/dev/null 2>&1 || true; fi
  if [ -n "${KEEP:-}" ]; then
    mkdir -p "$KEEP" && cp -r "$work"/. "$KEEP"/ && echo "same-sessions: outputs kept in $KEEP"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

build_kal() { # SOURCE_DIR BUILD_DIR
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/cmake.log" 2>&1 &&
    cmake --build "$2" --target kal -j "$jobs" >>"$work/cmake.log" 2>&1 || {
    tail -20 "$work/cmake.log" >&2
    echo "same-sessions: cannot build the viewer in $1" >&2
    exit 2
  }
}

if [ "${1:-}" = "--bins" ]; then
  [ $# -eq 3 ] || { echo "usage: $0 [REV] | --bins OLD_KAL NEW_KAL" >&2; exit 2; }
  old_kal="$(realpath "$2")"
  new_kal="$(realpath "$3")"
else
  [ $# -le 1 ] || { echo "usage: $0 [REV] | --bins OLD_KAL NEW_KAL" >&2; exit 2; }
  rev="${1:-main}"
  git rev-parse --verify -q "$rev^{commit}" >/dev/null || { echo "same-sessions: no revision '$rev'" >&2; exit 2; }
  ref_tree="$work/ref-tree"
  git worktree add --detach -q "$ref_tree" "$rev"
  echo "same-sessions: building $rev and the working tree"
  build_kal "$ref_tree" "$work/ref-build"
  build_kal "$root" "$root/build-same"
  old_kal="$work/ref-build/kal"
  new_kal="$root/build-same/kal"
fi

# The objects: the samples, two icospheres, and a many-sided disc that the
# near-plane cut and the screen edges take apart.
objects="$work/objects"
mkdir -p "$objects"
cp "$root"/objects/*.K04 "$objects"/
python3 "$root/tools/make_objects.py" icosphere --level 2 --radius 100 "$objects/ico2.K04" >/dev/null
python3 "$root/tools/make_objects.py" icosphere --level 4 --radius 100 "$objects/ico4.K04" >/dev/null
python3 "$root/tools/make_objects.py" icosphere --level 5 --radius 100 "$objects/ico5.K04" >/dev/null
{
  echo "* a 40-sided disc, larger than the screen up close"
  echo "40,"
  for ((i = 0; i < 40; i++)); do
    awk -v i="$i" 'BEGIN { a = i * 3.14159265358979 / 20; printf "%d,0,%d,\n", 150 * cos(a), 150 * sin(a) }'
  done
  echo "1,"
  printf "40,"
  for ((i = 0; i < 40; i++)); do printf " %d," "$i"; done
  echo " 3,"
} >"$objects/disc.K04"

# Key scripts run on every object: each mode, the distance prompt (near
# enough for the cut, far, and refused answers), the light prompt, extended
# keys at the menu.
scripts=(
  "x{frames 30} y{frames 30} z{frames 30} a{frames 60} q"
  "d60\\nx{frames 20} d130\\na{frames 45} d160\\nz{frames 30} q"
  "d5000\\nx{frames 8} l1 -2 3\\nz{frames 20} q"
  "l0 0 0\\nl-7 0.5 1e3\\na{frames 12} dabc\\nd0x80\\ny{frames 9}{up}{f1}q"
  "a{frames 360} d40\\na{frames 120} q"
)

run_session() { # KAL OUTDIR ENVIRONMENT... -- ARGS...
  local kal="$1" out="$2"
  shift 2
  local env=()
  while [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  mkdir -p "$out/snapshots"
  local status=0
  (cd "$objects" && env KAL_VIDEO=headless KAL_TRACE="$out/trace" KAL_SNAPSHOTS="$out/snapshots" \
    "${env[@]}" "$kal" "$@" >"$out/stdout" 2>"$out/stderr" </dev/null) || status=$?
  echo "$status" >"$out/status"
}

sessions=0
differ=0
compare() { # NAME ENVIRONMENT... -- ARGS...
  local name="$1"
  shift
  sessions=$((sessions + 1))
  run_session "$old_kal" "$work/old/$name" "$@"
  run_session "$new_kal" "$work/new/$name" "$@"
  if ! diff -r -q "$work/old/$name" "$work/new/$name" >"$work/diff.txt"; then
    differ=$((differ + 1))
    echo "DIFFERS: $name"
    head -5 "$work/diff.txt" | sed 's/^/  /'
  fi
}

compare usage --
compare missing -- no-such-file.K04
compare stdin-keys -- cube.K04 # standard input is empty: the menu's read ends it
for object in "$objects"/*.K04; do
  base="$(basename "$object" .K04)"
  for i in "${!scripts[@]}"; do
    compare "$base-$i" "KAL_KEYS=${scripts[$i]}" -- "$(basename "$object")"
  done
done

if [ "$differ" -eq 0 ]; then
  echo "same-sessions: all $sessions sessions identical (traces, snapshots, output, status)"
else
  echo "same-sessions: $differ of $sessions sessions differ"
  exit 1
fi
