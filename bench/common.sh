# Shared by the scripts of bench/: where things are, timing of a
# whole run, and the viewer's frame rate net of its start-up. Sourced, not run.

bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench_build="${BENCH_BUILD:-$bench_root/build-bench}"
bench_objects="$bench_build/objects"
# Every program runs on this one core, so the figures are single-core ones and
# two programs never share a core's caches within one comparison.
# Core 2 by default (the first ones take more of the system's interrupts), the
# last one on a machine with fewer.
bench_last_cpu=$(($(nproc) - 1))
bench_cpu="${BENCH_CPU:-$((bench_last_cpu < 2 ? bench_last_cpu : 2))}"
bench_runs="${BENCH_RUNS:-5}"

pinned() {
  if command -v taskset >/dev/null; then
    taskset -c "$bench_cpu" "$@"
  else
    "$@"
  fi
}

# The icospheres of the figures, radius 100, written once into the build dir.
ensure_icosphere() {
  local level="$1" out="$bench_objects/ico$1.K04"
  if [ ! -s "$out" ]; then
    mkdir -p "$bench_objects"
    python3 "$bench_root/tools/make_objects.py" icosphere --level "$level" --radius 100 "$out" >/dev/null
  fi
  echo "$out"
}

# A disc of 1000 sides (the peers' largest polygon): one polygon a face, cut
# into a long fan.
ensure_disc() {
  local out="$bench_objects/disc1000.K04"
  if [ ! -s "$out" ]; then
    mkdir -p "$bench_objects"
    python3 "$bench_root/bench/bench_objects.py" disc --sides 1000 --radius 100 "$out" >/dev/null
  fi
  echo "$out"
}

# A real model of a few thousand polygons of all sizes, from Debian's
# assimp-testmodels (scripts/install-deps.sh bench).
bench_mesh_source=/usr/share/assimp/models/OFF/Wuson.off
ensure_mesh() {
  local out="$bench_objects/wuson.K04"
  if [ ! -s "$out" ]; then
    [ -r "$bench_mesh_source" ] || { echo "no $bench_mesh_source: scripts/install-deps.sh bench" >&2; return 1; }
    mkdir -p "$bench_objects"
    python3 "$bench_root/bench/bench_objects.py" off --radius 100 "$bench_mesh_source" "$out" >/dev/null
  fi
  echo "$out"
}

# The objects compare.sh and versus.sh measure, as "NAME FILE FRAMES" in the
# array `cases`: each with a frame count that keeps the slowest program
# (glspin) at a second or two.
set_side_by_side_cases() {
  cases=(
    "cube $bench_root/objects/cube.K04 20000"
    "ico3-1280 $(ensure_icosphere 3) 3000"
    "ico5-20480 $(ensure_icosphere 5) 600"
    "mesh-3732 $(ensure_mesh) 1500"
    "disc-1000 $(ensure_disc) 2000"
  )
}

# Wall seconds of one run of the command, its output thrown away.
seconds_of() {
  local t0 t1
  t0="$EPOCHREALTIME"
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  t1="$EPOCHREALTIME"
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Seconds of a headless run that spins the object on all axes for the given
# number of frames and quits; the median of bench_runs runs.
kal_spin_seconds() {
  local kal="$1" object="$2" frames="$3" i
  for ((i = 0; i < bench_runs; i++)); do
    KAL_VIDEO=headless KAL_KEYS="a{frames $frames} q" seconds_of pinned "$kal" "$object"
  done | median
}

# Frames per second net of start-up and quitting: the difference of a long and
# a one-frame run.
kal_net_fps() {
  local kal="$1" object="$2" frames="$3" long short
  long="$(kal_spin_seconds "$kal" "$object" "$frames")"
  short="$(kal_spin_seconds "$kal" "$object" 1)"
  awk -v n="$frames" -v l="$long" -v s="$short" 'BEGIN {
    if (l <= s) { print "nan"; exit }
    printf "%.1f\n", (n - 1) / (l - s) }'
}

# At least this many seconds of frames, so that the start-up's jitter is small
# beside them.
bench_min_spin_seconds=0.5

# The frame count, from the given one up by tens, whose run spends at least
# bench_min_spin_seconds spinning.
kal_enough_frames() {
  local kal="$1" object="$2" frames="$3" short long
  short="$(bench_runs=1 kal_spin_seconds "$kal" "$object" 1)"
  while ((frames < 100000000)); do
    long="$(bench_runs=1 kal_spin_seconds "$kal" "$object" "$frames")"
    if awk -v l="$long" -v s="$short" -v m="$bench_min_spin_seconds" 'BEGIN { exit !(l - s >= m) }'; then
      break
    fi
    frames=$((frames * 10))
  done
  echo "$frames"
}

# Milliseconds from the start to the first menu and on to the end: the menu
# is shown and Q quits at once. An upper bound of the start-up alone.
kal_startup_ms() {
  local kal="$1" object="$2" i
  for ((i = 0; i < bench_runs; i++)); do
    KAL_VIDEO=headless KAL_KEYS="q" seconds_of pinned "$kal" "$object"
  done | median | awk '{ printf "%.1f\n", $1 * 1000 }'
}
