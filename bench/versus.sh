#!/usr/bin/env bash
# Two builds of the viewer side by side: the headless frame rate of each on
# the same objects in the same run, taking turns on one core within each
# round (bench/race.py), and the ratio of the second to the first, round by
# round. For a change that should leave the speed as it was (or make it
# faster): build the viewer before and after, and run
#
#   bench/versus.sh OLD_KAL NEW_KAL
#
# Objects: the cube, icospheres of 1280 and 20480 triangles, a real model of
# 3732 polygons and a disc of 1000 sides, as bench/compare.sh. BENCH_RUNS
# rounds (default 7), one core (BENCH_CPU). Also the start-up to the first
# menu of each. Status 1 when a binary is missing or a run fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_runs="${BENCH_RUNS:-7}"

[ $# -eq 2 ] || { echo "usage: $0 OLD_KAL NEW_KAL" >&2; exit 2; }
old="$1"
new="$2"
for kal in "$old" "$new"; do
  [ -x "$kal" ] || { echo "versus: no viewer at $kal" >&2; exit 1; }
done

set_side_by_side_cases

echo "old: $old"
echo "new: $new"
echo "one core (CPU $bench_cpu), headless, processor time, median of $bench_runs rounds; $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
printf '%-11s %6s %10s %10s %8s %6s %6s\n' object frames old new new/old old± new±
for c in "${cases[@]}"; do
  read -r name object frames <<<"$c"
  # The new one first: its ratio to the old one is on the last line.
  out="$(python3 "$bench_root/bench/race.py" --cpu "$bench_cpu" --runs "$bench_runs" "$object" "$frames" \
    "new=kal:$new" "old=kal:$old")"
  declare -A v=()
  for word in $(tail -1 <<<"$out"); do v["${word%%=*}"]="${word#*=}"; done
  spread() { grep "^$1 " <<<"$out" | sed 's/.*spread \([0-9.]*\)%.*/\1%/'; }
  printf '%-11s %6s %10s %10s %8s %6s %6s\n' "$name" "$frames" "${v[old]}" "${v[new]}" \
    "${v[new/old]}" "$(spread old)" "$(spread new)"
  unset v
done
echo "(± : the highest round less the lowest, over the median; new/old is the median of the rounds' ratios)"

ico5="$(ensure_icosphere 5)"
echo "start-up to the first menu (and through Q to the end), 20480 triangles:" \
  "old $(bench_runs=11 kal_startup_ms "$old" "$ico5") ms, new $(bench_runs=11 kal_startup_ms "$new" "$ico5") ms"
