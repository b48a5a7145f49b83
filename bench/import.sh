#!/usr/bin/env bash
# kal-import against the asset library's own command-line tool on the same
# files, side by side on one core: a binary STL of 100 000 triangles (a
# closed sphere) and an OBJ of 100 000 quads (a torus), both made here. Each
# figure is the median wall time of BENCH_RUNS rounds (default 5) in which
# the programs take turns, with the lowest and highest round, and beside it
# the median processor time (user and system).
#
#   bench/import.sh [KAL_IMPORT_BINARY]
#
# kal-import runs twice: with the default size (a radius of 100, where the
# rounding to whole units collapses many of the small faces) and with
# --size 30000 (where it collapses none); both files are over the limits, so
# both runs simplify to fit. The peer is
# `assimp export IN OUT.stl` (Debian's assimp-utils): it reads the same file
# and writes it again. Target: kal-import, simplification included, within
# 2 times the peer's time on every file. Exits 1 when it is missed.
set -euo pipefail
source "$(dirname "$0")/common.sh"

kal_import="${1:-$bench_build/kal-import}"
[ -x "$kal_import" ] || { echo "no $kal_import: build it first (make bench)" >&2; exit 1; }
command -v assimp >/dev/null || { echo "no assimp: scripts/install-deps.sh bench" >&2; exit 1; }

work="$bench_build/import"
mkdir -p "$work"
sphere="$work/sphere100k.stl"
torus="$work/torus100k.obj"
[ -s "$sphere" ] && [ -s "$torus" ] || python3 - "$sphere" "$torus" <<'EOF'
import math, struct, sys

sphere_path, torus_path = sys.argv[1], sys.argv[2]

# A UV sphere: 201 stacks of 250 slices, one vertex at each pole.
slices, stacks = 250, 201
def at(i, j):
    if i == 0:
        return (0.0, 0.0, 1.0)
    if i == stacks:
        return (0.0, 0.0, -1.0)
    t, p = math.pi * i / stacks, 2 * math.pi * (j % slices) / slices
    return (math.sin(t) * math.cos(p), math.sin(t) * math.sin(p), math.cos(t))
triangles = []
for i in range(stacks):
    for j in range(slices):
        a, b, c, d = at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)
        if i != 0:
            triangles.append((a, b, d))
        if i != stacks - 1:
            triangles.append((b, c, d))
with open(sphere_path, "wb") as f:
    f.write(b"binary STL of a sphere".ljust(80, b" "))
    f.write(struct.pack("<I", len(triangles)))
    for t in triangles:
        f.write(struct.pack("<3f", 0, 0, 0))
        for p in t:
            f.write(struct.pack("<3f", *p))
        f.write(b"\0\0")

# A torus of 400 x 250 quads on shared vertices.
around, tube = 400, 250
with open(torus_path, "w") as f:
    f.write("# a torus of %d quads\n" % (around * tube))
    for i in range(around):
        u = 2 * math.pi * i / around
        for j in range(tube):
            v = 2 * math.pi * j / tube
            r = 3 + math.cos(v)
            f.write("v %.6f %.6f %.6f\n" % (r * math.cos(u), math.sin(v), r * math.sin(u)))
    for i in range(around):
        for j in range(tube):
            k = lambda a, b: (a % around) * tube + (b % tube) + 1
            f.write("f %d %d %d %d\n" % (k(i, j), k(i, j + 1), k(i + 1, j + 1), k(i + 1, j)))
EOF

# Median, lowest and highest of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f %.3f %.3f\n", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

# Wall seconds and processor seconds (user and system, to 10 ms) of one
# run on the benchmark's core. On a machine that others share the wall time
# swings with their load; the processor time much less.
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: scripts/install-deps.sh bench" >&2; exit 1; }
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$bench_cpu")
timed() {
  local t0 t1
  t0="$EPOCHREALTIME"
  /usr/bin/time -o "$work/time" -f '%U %S' "${pin[@]}" "$@" >/dev/null 2>&1 ||
    { echo "failed: $*" >&2; return 1; }
  t1="$EPOCHREALTIME"
  awk -v a="$t0" -v b="$t1" '{ printf "%.6f %.2f\n", b - a, $1 + $2 }' "$work/time"
}

status=0
printf '%-16s %-24s %8s %8s %8s %8s %8s %9s\n' file program median low high ratio cpu cpu-ratio
for input in "$sphere" "$torus"; do
  peer_runs=() default_runs=() sized_runs=()
  for ((i = 0; i < bench_runs; i++)); do
    peer_runs+=("$(timed assimp export "$input" "$work/out.stl")")
    default_runs+=("$(timed "$kal_import" -q "$input" -o "$work/out.K04")")
    sized_runs+=("$(timed "$kal_import" -q --size 30000 "$input" -o "$work/out.K04")")
  done
  read -r peer peer_low peer_high < <(printf '%s\n' "${peer_runs[@]}" | cut -d' ' -f1 | spread)
  read -r peer_cpu _ _ < <(printf '%s\n' "${peer_runs[@]}" | cut -d' ' -f2 | spread)
  name="$(basename "$input")"
  printf '%-16s %-24s %8s %8s %8s %8s %8s\n' "$name" "assimp export" "$peer" "$peer_low" "$peer_high" \
    "" "$peer_cpu"
  for run in default sized; do
    if [ "$run" = default ]; then
      label="kal-import" runs=("${default_runs[@]}")
    else
      label="kal-import --size 30000" runs=("${sized_runs[@]}")
    fi
    read -r t low high < <(printf '%s\n' "${runs[@]}" | cut -d' ' -f1 | spread)
    read -r cpu _ _ < <(printf '%s\n' "${runs[@]}" | cut -d' ' -f2 | spread)
    ratio="$(awk -v a="$t" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')"
    cpu_ratio="$(awk -v a="$cpu" -v b="$peer_cpu" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    printf '%-16s %-24s %8s %8s %8s %8s %8s %9s\n' "$name" "$label" "$t" "$low" "$high" "$ratio" \
      "$cpu" "$cpu_ratio"
    if awk -v r="$ratio" 'BEGIN { exit !(r > 2.0) }'; then
      echo "MISSED: $label on $name takes more than 2 times assimp export" >&2
      status=1
    fi
  done
done
"$kal_import" --size 30000 "$sphere" -o "$work/out.K04" 2>&1 | grep -E 'simplified|polygons out' || true
exit "$status"
