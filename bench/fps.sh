#!/usr/bin/env bash
# The real viewer, headless, spinning each object on all axes: frames per
# second net of start-up (a run of FRAMES frames against a run of one), and
# the time from the start to the first menu (and on through Q to the end).
#
#   bench/fps.sh [KAL_BINARY] [FRAMES]
#
# FRAMES (default 5000) grows by tens for an object the viewer draws so fast
# that the run would be over in less than half a second.
# Objects: the samples in objects/ and icospheres of 20 to 20480 triangles
# (icoL has 20 * 4^L). One core (BENCH_CPU, default 2); each figure is the
# median of BENCH_RUNS runs (default 3).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_runs="${BENCH_RUNS:-3}"

kal="${1:-$bench_build/kal}"
frames="${2:-5000}"
[ -x "$kal" ] || { echo "no $kal: build it first (make bench)" >&2; exit 1; }

objects=("$bench_root"/objects/*.K04)
for level in 0 1 2 3 4 5; do objects+=("$(ensure_icosphere "$level")"); done

echo "kal headless, all axes, CPU $bench_cpu, median of $bench_runs"
printf '%-10s %10s %12s %12s %12s\n' object frames fps us/frame startup_ms
for object in "${objects[@]}"; do
  n="$(kal_enough_frames "$kal" "$object" "$frames")"
  fps="$(kal_net_fps "$kal" "$object" "$n")"
  startup="$(kal_startup_ms "$kal" "$object")"
  printf '%-10s %10s %12s %12s %12s\n' "$(basename "$object" .K04)" "$n" "$fps" \
    "$(awk -v f="$fps" 'BEGIN { printf "%.2f", 1e6 / f }')" "$startup"
done
