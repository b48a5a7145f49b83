#!/usr/bin/env bash
# The viewer against the two peer programs, side by side on one core: the
# same objects, the same frame counts, the same turning (3, 2 and 3 degrees a
# frame). Each rate is the processor time of a whole process spinning N
# frames less that of one spinning one frame (bench/race.py); the programs
# take turns in each of BENCH_RUNS rounds (default 7) and the figures are
# medians, with the lowest and highest round. Exits 1 when a target is missed.
#
#   bench/compare.sh [KAL_BINARY]
#
# Targets: the viewer at least 3 times glspin (Mesa's software rasterizer,
# single-threaded: LP_NUM_THREADS=0) and at least as fast as limit (a floor
# of the same work: no shading, depth order or near-plane cut) on every
# object; from the start to the first menu under 15 ms with the
# 20480-triangle object.
#
# Objects: the cube, icospheres of 1280 and 20480 triangles, a real model of
# 3732 polygons (Debian's assimp-testmodels) and a disc of 1000 sides. Where
# a polygon reaches behind the viewer the peers differ: the viewer and limit
# drop it, glspin cuts it; none of these objects comes that near.
#
# The peers are built from PEERS_SRC (default ../shared/peers beside the
# repository) in a copy under the build directory; they need gcc, pkg-config
# and libosmesa6-dev.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bench_runs="${BENCH_RUNS:-7}"

kal="${1:-$bench_build/kal}"
[ -x "$kal" ] || { echo "no $kal: build it first (make bench)" >&2; exit 1; }
peers_src="${PEERS_SRC:-$bench_root/../shared/peers}"
peers="$bench_build/peers"

mkdir -p "$peers"
cp "$peers_src"/*.c "$peers_src"/*.h "$peers_src"/build.sh "$peers/"
sh "$peers/build.sh" >/dev/null
glspin="$peers/build/glspin"
limit="$peers/build/limit"

set_side_by_side_cases

echo "one core (CPU $bench_cpu), headless, processor time, median of $bench_runs rounds; $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
printf '%-11s %6s %10s %10s %10s %7s %7s %6s %6s %6s  %s\n' object frames kal glspin limit \
  kal/gl kal/lim kal± gl± lim± targets
failed=0
for c in "${cases[@]}"; do
  read -r name object frames <<<"$c"
  out="$(python3 "$bench_root/bench/race.py" --cpu "$bench_cpu" --runs "$bench_runs" "$object" "$frames" \
    "kal=kal:$kal" "glspin=glspin:$glspin" "limit=limit:$limit")"
  # The last line: kal=.. glspin=.. limit=.. kal/glspin=.. kal/limit=..
  declare -A v=()
  for word in $(tail -1 <<<"$out"); do v["${word%%=*}"]="${word#*=}"; done
  spread() { grep "^$1 " <<<"$out" | sed 's/.*spread \([0-9.]*\)%.*/\1%/'; }
  ok="$(awk -v a="${v[kal/glspin]}" -v b="${v[kal/limit]}" 'BEGIN { print (a >= 3 && b >= 1) ? "met" : "MISSED" }')"
  [ "$ok" = met ] || failed=1
  printf '%-11s %6s %10s %10s %10s %7s %7s %6s %6s %6s  %s\n' "$name" "$frames" "${v[kal]}" \
    "${v[glspin]}" "${v[limit]}" "${v[kal/glspin]}" "${v[kal/limit]}" "$(spread kal)" \
    "$(spread glspin)" "$(spread limit)" "$ok"
  unset v
done
echo "(± : the highest round less the lowest, over the median; ratios are medians of the rounds' ratios)"

startup="$(bench_runs=11 kal_startup_ms "$kal" "$(ensure_icosphere 5)")"
ok="$(awk -v s="$startup" 'BEGIN { print (s < 15) ? "met" : "MISSED" }')"
[ "$ok" = met ] || failed=1
echo "start-up to the first menu (and through Q to the end), 20480 triangles: $startup ms (under 15: $ok)"
exit "$failed"
