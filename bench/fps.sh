#!/usr/bin/env bash
# The real viewer, headless, spinning each object on all axes: frames per
# second net of start-up (the processor time of a run of FRAMES frames less
# that of a run of one, bench/race.py), and the wall time from the start to
# the first menu (and on through Q to the end).
#
#   bench/fps.sh [KAL_BINARY] [FRAMES]
#
# FRAMES (default 5000) grows by tens for an object the viewer draws so fast
# that the run would be over in less than half a second.
# Objects: the samples in objects/, icospheres of 20 to 20480 triangles
# (icoL has 20 * 4^L), a real model and a disc of 1000 sides. One core
# (BENCH_CPU, default 2); each figure is the median of BENCH_RUNS runs
# (default 3), the spread the highest less the lowest over it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_runs="${BENCH_RUNS:-3}"

kal="${1:-$bench_build/kal}"
frames="${2:-5000}"
[ -x "$kal" ] || { echo "no $kal: build it first (make bench)" >&2; exit 1; }

objects=("$bench_root"/objects/*.K04)
for level in 0 1 2 3 4 5; do objects+=("$(ensure_icosphere "$level")"); done
objects+=("$(ensure_mesh)" "$(ensure_disc)")

echo "kal headless, all axes, CPU $bench_cpu, median of $bench_runs"
printf '%-10s %10s %12s %8s %12s %12s\n' object frames fps spread us/frame startup_ms
for object in "${objects[@]}"; do
  n="$(kal_enough_frames "$kal" "$object" "$frames")"
  line="$(python3 "$bench_root/bench/race.py" --cpu "$bench_cpu" --runs "$bench_runs" "$object" "$n" \
    "kal=kal:$kal" | head -1)"
  fps="$(awk '{ print $2 }' <<<"$line")"
  spread="$(sed 's/.*spread //' <<<"$line")"
  startup="$(kal_startup_ms "$kal" "$object")"
  printf '%-10s %10s %12s %8s %12s %12s\n' "$(basename "$object" .K04)" "$n" "$fps" "$spread" \
    "$(awk -v f="$fps" 'BEGIN { printf "%.2f", 1e6 / f }')" "$startup"
done
