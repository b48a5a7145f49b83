#!/usr/bin/env bash
# What the terminal backend costs: the bytes it sends a frame while an object
# spins, against a full repaint (target: at most a quarter of one that sends
# every cell with its colours, for the cube), and the processor it takes in a
# real terminal (tmux): spinning the cube at 60 Hz (target under 10% of a
# core) and waiting at the menu (under 2%), with the bytes it wrote a second
# meanwhile. Ends with status 1 when a target is missed.
#
#   bench/terminal.sh [BUILD_DIR] [SECONDS]      (default build-bench, 10)
#
# BUILD_DIR must hold kal and bench/kal_terminal_bytes:
#   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAL_BENCH=ON -DKAL_TESTS=OFF
#   cmake --build build-bench --target kal kal_terminal_bytes
# Needs tmux (scripts/install-deps.sh tests). Not part of the tests.
set -euo pipefail

source "$(dirname "$0")/common.sh"
build="${1:-$bench_build}"
seconds="${2:-10}"
kal="$build/kal"
bytes_tool="$build/bench/kal_terminal_bytes"
for f in "$kal" "$bytes_tool"; do
  [ -x "$f" ] || { echo "no $f: cmake --build $build --target kal kal_terminal_bytes" >&2; exit 1; }
done
command -v tmux >/dev/null || { echo "tmux is missing: scripts/install-deps.sh tests" >&2; exit 1; }

work="$(mktemp -d)"
socket="$work/tmux"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cube="$bench_root/objects/cube.K04"
ico="$(ensure_icosphere 5)"

missed=0
# The last "(N %)" of each size's first line: the share of a repaint that
# sends every cell with its colours; at most 25 for the cube.
check_bytes() {
  awk -v what="$1" '/bytes a frame/ {
      n = split($0, parts, "("); share = parts[n] + 0
      if (share > 25) { printf "MISSED: %s %s %s: %.1f %% of a plain repaint (target 25 %%)\n", what, $1, $2, share; bad = 1 }
    } END { exit bad }'
}

echo "== bytes a frame while spinning on all axes (360 frames), against a full repaint"
for object in "$cube" "$ico"; do
  echo "-- $(basename "$object")"
  rm -rf "$work/snap"
  KAL_VIDEO=headless KAL_SNAPSHOTS="$work/snap" KAL_KEYS='a{frames 360} q' "$kal" "$object" >/dev/null
  "$bytes_tool" "$work/snap" 80x25 200x60 | tee "$work/bytes"
  if [ "$object" = "$cube" ]; then check_bytes cube < "$work/bytes" || missed=1; fi
done
echo "-- cube, one axis (X)"
rm -rf "$work/snap"
KAL_VIDEO=headless KAL_SNAPSHOTS="$work/snap" KAL_KEYS='x{frames 360} q' "$kal" "$cube" >/dev/null
"$bytes_tool" "$work/snap" 80x25 200x60 | tee "$work/bytes"
check_bytes "cube on X" < "$work/bytes" || missed=1

# Time a process has run on a processor, in nanoseconds, from the scheduler.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ ns += $1 } END { printf "%.0f", ns }'; }
io_field() { awk -v f="$2:" '$1 == f { print $2 }' /proc/"$1"/io; }

# Runs kal in a tmux terminal of the size, types the keys, lets it settle,
# then prints its share of one core and the bytes it wrote over SECONDS;
# status 1 when the share is not under TARGET (a percentage; none: no target).
measure() {
  local label="$1" cols="$2" rows="$3" keys="$4" colours="$5" object="${6:-$cube}" target="${7:-}"
  tmux -S "$socket" -f /dev/null new-session -d -s kal -x "$cols" -y "$rows" \
    "echo \$\$ > $work/pid; exec env KAL_VIDEO=terminal COLORTERM=$colours $kal $object"
  sleep 2
  if [ -n "$keys" ]; then tmux -S "$socket" send-keys -t kal "$keys"; fi
  sleep 3
  local pid t0 c0 w0 s0 t1 c1 w1 s1
  pid="$(cat "$work/pid")"
  t0="$(date +%s.%N)"; c0="$(cpu_ns "$pid")"; w0="$(io_field "$pid" wchar)"; s0="$(io_field "$pid" syscw)"
  sleep "$seconds"
  t1="$(date +%s.%N)"; c1="$(cpu_ns "$pid")"; w1="$(io_field "$pid" wchar)"; s1="$(io_field "$pid" syscw)"
  tmux -S "$socket" send-keys -t kal C-c
  sleep 0.5
  tmux -S "$socket" kill-server 2>/dev/null || true
  awk -v c="$((c1 - c0))" -v w="$((w1 - w0))" -v s="$((s1 - s0))" -v t0="$t0" -v t1="$t1" \
    -v label="$label" -v target="$target" 'BEGIN {
      t = t1 - t0; share = 100 * c / 1e9 / t
      printf "%-40s %6.2f %% of one core, %8.0f bytes/s in %5.1f writes/s (%.0f a write)\n",
        label, share, w / t, s / t, (s > 0 ? w / s : 0)
      if (target != "" && share >= target) {
        printf "MISSED: %s: %.2f %% of one core (target under %s %%)\n", label, share, target; exit 1 } }'
}

echo "== kal in tmux, ${seconds} s each"
measure "waiting at the menu, 80x25" 80 25 "" truecolor "$cube" 2 || missed=1
measure "spinning the cube, 80x25, 24-bit" 80 25 a truecolor "$cube" 10 || missed=1
measure "spinning the cube, 80x25, 256 colours" 80 25 a "" "$cube" 10 || missed=1
measure "spinning the cube, 200x60, 24-bit" 200 60 a truecolor "$cube" 10 || missed=1
measure "spinning the icosphere, 80x25, 24-bit" 80 25 a truecolor "$ico"
measure "spinning the icosphere, 200x60, 24-bit" 200 60 a truecolor "$ico"
exit "$missed"
