#!/usr/bin/env bash
# The viewer against the two peer programs, side by side in one run on one
# core: the same objects, the same frame counts, the same turning (3, 2 and 3
# degrees a frame). Prints frames per second, the ratios and whether each
# target is met; exits 1 when one is not.
#
#   bench/compare.sh [KAL_BINARY]
#
# Targets: the viewer at least 3 times glspin (Mesa's software rasterizer,
# single-threaded: LP_NUM_THREADS=0) and at least half of limit (a floor of
# the same work, no shading, sort or clipping), on the cube and on icospheres
# of 1280 and 20480 triangles; from the start to the first menu under 50 ms
# with the 20480-triangle object.
#
# The peers are built from PEERS_SRC (default ../shared/peers beside the
# repository) in a copy under the build directory; they need gcc, pkg-config
# and libosmesa6-dev.
set -euo pipefail
source "$(dirname "$0")/common.sh"

kal="${1:-$bench_build/kal}"
[ -x "$kal" ] || { echo "no $kal: build it first (make bench)" >&2; exit 1; }
peers_src="${PEERS_SRC:-$bench_root/../shared/peers}"
peers="$bench_build/peers"

mkdir -p "$peers"
cp "$peers_src"/*.c "$peers_src"/*.h "$peers_src"/build.sh "$peers/"
sh "$peers/build.sh" >/dev/null
glspin="$peers/build/glspin"
limit="$peers/build/limit"

# The fps=F figure a peer prints for its own timed loop; the median of runs.
peer_fps() {
  local i
  for ((i = 0; i < bench_runs; i++)); do
    pinned "$@" 2>/dev/null | sed -n 's/.*fps=\([0-9.]*\).*/\1/p'
  done | median
}

# Each object with a frame count that keeps the slowest program (glspin) at a
# second or two.
cases=(
  "cube $bench_root/objects/cube.K04 20000"
  "ico3-1280 $(ensure_icosphere 3) 3000"
  "ico5-20480 $(ensure_icosphere 5) 600"
)

echo "one core (CPU $bench_cpu), headless, median of $bench_runs runs; $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
printf '%-11s %7s %11s %11s %11s %9s %9s  %s\n' object frames kal glspin limit kal/gl kal/limit targets
failed=0
for c in "${cases[@]}"; do
  read -r name object frames <<<"$c"
  k="$(kal_net_fps "$kal" "$object" "$frames")"
  g="$(LP_NUM_THREADS=0 peer_fps "$glspin" "$object" "$frames")"
  l="$(peer_fps "$limit" "$object" "$frames")"
  verdict="$(awk -v k="$k" -v g="$g" -v l="$l" 'BEGIN {
    a = k / g; b = k / l
    printf "%.2f %.2f %s", a, b, (a >= 3 && b >= 0.5) ? "met" : "MISSED" }')"
  read -r rg rl ok <<<"$verdict"
  [ "$ok" = met ] || failed=1
  printf '%-11s %7s %11s %11s %11s %9s %9s  %s\n' "$name" "$frames" "$k" "$g" "$l" "$rg" "$rl" "$ok"
done

startup="$(kal_startup_ms "$kal" "$(ensure_icosphere 5)")"
ok="$(awk -v s="$startup" 'BEGIN { print (s < 50) ? "met" : "MISSED" }')"
[ "$ok" = met ] || failed=1
echo "start-up to the first menu (and through Q to the end), 20480 triangles: $startup ms (under 50: $ok)"
exit "$failed"
