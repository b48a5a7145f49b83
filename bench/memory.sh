#!/usr/bin/env bash
# No growth in memory over a long run: the peak resident size of the viewer,
# headless, after 100,000 frames spinning on all axes is that after 1,000
# frames. Each figure is the median of BENCH_RUNS runs (default 5) of
# /usr/bin/time; they differ by up to about 200 KB from run to run (where the
# loader and the C library happen to place things), so a growth counts from
# GROWTH_KB (default 256 KB). Where valgrind is at hand, the heap's peak in
# bytes (massif) is compared too, for the cube, and must not differ at all.
# Exits 1 on growth.
#
#   bench/memory.sh [KAL_BINARY] [OBJECT ...]
#
# Objects default to the cube and the 1280-triangle icosphere.
set -euo pipefail
source "$(dirname "$0")/common.sh"

kal="${1:-$bench_build/kal}"
shift || true
[ -x "$kal" ] || { echo "no $kal: build it first (make bench)" >&2; exit 1; }
objects=("$@")
[ ${#objects[@]} -gt 0 ] || objects=("$bench_root/objects/cube.K04" "$(ensure_icosphere 3)")
growth_kb="${GROWTH_KB:-256}"
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: scripts/install-deps.sh" >&2; exit 1; }

# Peak resident size of a headless run in KB, the median of bench_runs runs.
peak_kb() {
  local i
  for ((i = 0; i < bench_runs; i++)); do
    KAL_VIDEO=headless KAL_KEYS="a{frames $2} q" /usr/bin/time -f '%M' "$kal" "$1" 2>&1 >/dev/null |
      tail -n 1
  done | median
}

failed=0
printf '%-10s %16s %18s %10s\n' object "1,000 frames KB" "100,000 frames KB" growth
for object in "${objects[@]}"; do
  short="$(peak_kb "$object" 1000)"
  long="$(peak_kb "$object" 100000)"
  verdict="same"
  if ((long - short > growth_kb)); then
    verdict="GROWS"
    failed=1
  fi
  printf '%-10s %16s %18s %10s\n' "$(basename "$object" .K04)" "$short" "$long" \
    "$((long - short)) $verdict"
done
# The heap's peak in bytes under massif: blocks and their overhead.
heap_peak() {
  local out
  out="$(mktemp)"
  KAL_VIDEO=headless KAL_KEYS="a{frames $2} q" valgrind --tool=massif --massif-out-file="$out" \
    "$kal" "$1" >/dev/null 2>&1
  awk -F= '/^mem_heap_B=/ { b = $2 } /^mem_heap_extra_B=/ { if (b + $2 > m) m = b + $2 }
    END { print m + 0 }' "$out"
  rm -f "$out"
}

if command -v valgrind >/dev/null; then
  cube="$bench_root/objects/cube.K04"
  short="$(heap_peak "$cube" 1000)"
  long="$(heap_peak "$cube" 100000)"
  verdict="same"
  if [ "$short" != "$long" ]; then
    verdict="DIFFERS"
    failed=1
  fi
  echo "heap peak (massif), cube: $short bytes after 1,000 frames, $long after 100,000: $verdict"
fi
exit "$failed"
