#!/usr/bin/env bash
# Runs each libFuzzer harness for FUZZ_SECONDS (default 30) on its corpus in
# fuzz/corpus-NAME (kept between runs, not in git), seeded from objects/ and
# a few inputs written here. A finding is saved as BUILD_DIR/findings/NAME-*
# and makes the run fail.
#
#   fuzz/run.sh [BUILD_DIR] [NAME ...]
#
# Names: loader frame triangle console keyscript import (all, by default).
#
# FUZZ_JOBS (default 1) harnesses run at once.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-fuzz}"
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(loader frame triangle console keyscript import)
seconds="${FUZZ_SECONDS:-30}"
jobs="${FUZZ_JOBS:-1}"
seeds="$build/seeds"
findings="$build/findings"
mkdir -p "$findings"

# The frame harness's 12-byte header: angles, distance, light, then flags.
frame_header() { # x y z distance light-x light-y light-z flags
  printf "$(printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8)) $(($2 & 255)) $(($2 >> 8)) \
    $(($3 & 255)) $(($3 >> 8)) $(($4 & 255)) $((($4 >> 8) & 255)))"
  printf "$(printf '\\x%02x' $(($5 & 255)) $(($6 & 255)) $(($7 & 255)) "$8")"
}

write_seeds() {
  rm -rf "$seeds"
  mkdir -p "$seeds/loader" "$seeds/frame" "$seeds/triangle" "$seeds/console" "$seeds/keyscript" \
    "$seeds/import"
  cp "$root"/objects/*.K04 "$seeds/loader/"
  printf '1,0,0,0,1,3,0,0,0,1,' >"$seeds/loader/degenerate"
  printf '3,1,2,3,4,5,6,7,8,9,1,4,0,1,2,7,1,' >"$seeds/loader/bad-vertex"
  printf '* comment\r\n2,\x1a' >"$seeds/loader/ctrl-z"
  local o
  for o in "$root"/objects/*.K04; do
    local n
    n="$(basename "$o" .K04)"
    { frame_header 30 60 45 256 0 0 0 $((8 + 3)); cat "$o"; } >"$seeds/frame/$n-spin"
    { frame_header 0 0 0 1 10 -10 10 16; cat "$o"; } >"$seeds/frame/$n-near-overlay"
    { frame_header 90 180 270 -40 0 0 0 1; cat "$o"; } >"$seeds/frame/$n-behind"
    { frame_header 359 1 200 0 0 0 0 0; cat "$o"; } >"$seeds/frame/$n-zero"
  done
  # Six corner words, a page word, a colour, and the on-screen bit.
  printf '\x0a\x00\x0a\x00\x28\x00\x0a\x00\x0a\x00\x28\x00\x00\x00\x37\x01' >"$seeds/triangle/small"
  printf '\x00\x80\x00\x80\xff\x7f\x00\x00\x00\x00\xff\x7f\x00\x4b\x21\x00' >"$seeds/triangle/huge"
  printf '\x3f\x01\xee\x00\x00\x00\xef\x00\x3f\x01\x00\x00\xff\xff\x10\x00' >"$seeds/triangle/last-page"
  # A first byte choosing int or real for each read, then keys; 13 is Enter.
  printf '\x00300\r' >"$seeds/console/distance"
  printf '\x00-50\r0x100\r0400\r' >"$seeds/console/bases"
  printf '\xff10\r10\r10\r' >"$seeds/console/light"
  printf '\xff1.5e3 -2 .5\r\x08\x087\r' >"$seeds/console/reals-backspace"
  printf '\x05abc\r\x00\x487\r1e400\rnan\r' >"$seeds/console/refusals"
  printf 'x{frames 360} q' >"$seeds/keyscript/spin"
  printf 'd0x100\\nq' >"$seeds/keyscript/distance"
  printf 'l10\\n-5\\n3.5\\n{wait 70}{up}{f10}\\e\\b\\\\\\{q' >"$seeds/keyscript/escapes"
  printf '{frames 9223372036854775807}{wait 1}a' >"$seeds/keyscript/large"
  # The scene generator takes any bytes: a run of ones, and every byte once.
  head -c 2048 /dev/zero | tr '\0' '\1' >"$seeds/import/ones"
  printf "$(printf '\\x%02x' $(seq 0 255))" >"$seeds/import/bytes"
}

run_one() {
  local name="$1" corpus="$root/fuzz/corpus-$1" dict="$root/fuzz/$1.dict"
  mkdir -p "$corpus"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$findings/$name-")
  [ -f "$dict" ] && args+=(-dict="$dict")
  "$build/fuzz_$name" "${args[@]}" "$corpus" "$seeds/$name" >"$build/$name.log" 2>&1
}

write_seeds
status=0
pids=()
for name in "${names[@]}"; do
  [ -x "$build/fuzz_$name" ] || { echo "no $build/fuzz_$name: build it first (make fuzz)" >&2; exit 1; }
  echo "fuzz_$name: ${seconds} s"
  run_one "$name" &
  pids+=("$!:$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
for entry in "${pids[@]}"; do
  pid="${entry%%:*}" name="${entry#*:}"
  if wait "$pid"; then
    grep -E '^stat::number_of_executed_units' "$build/$name.log" | sed "s/^/fuzz_$name: /" || true
  else
    status=1
    echo "fuzz_$name FOUND A PROBLEM: see $build/$name.log and $findings/$name-*" >&2
    grep -E 'ERROR|SUMMARY|checking kit|console:|key script:' "$build/$name.log" | head -5 >&2 || true
  fi
done
exit "$status"
