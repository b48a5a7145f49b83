#!/usr/bin/env bash
# What the window costs the processor, under a virtual X server: while the
# viewer waits at its menu for a key, while it fades (every retrace presents
# a new picture), and while it spins an object; and from the fades, the cost
# of presenting one retrace. Targets: under 2% of one core while waiting and
# while fading, well under 10% while spinning, the 20480-triangle icosphere
# too.
#
#   bench/window_cpu.sh [BUILD_DIR] [SECONDS] [OBJECT]    (default: the cube)
#
# With BENCH_CPU set the viewer runs on that one core.
#
# Needs Xvfb (scripts/install-deps.sh). Not part of the tests.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
kal="$build/kal"
object="${3:-$root/objects/cube.K04}"
[ -x "$kal" ] || { echo "no $kal: build it first (make build)" >&2; exit 1; }
[ -r "$object" ] || { echo "no $object" >&2; exit 1; }
pin=()
if [ -n "${BENCH_CPU:-}" ]; then pin=(taskset -c "$BENCH_CPU"); fi
command -v Xvfb >/dev/null || { echo "Xvfb is missing: scripts/install-deps.sh" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
kal_pid=""
cleanup() {
  [ -n "$kal_pid" ] && kill "$kal_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the fifo.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -br 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r number <"$work/display"
export DISPLAY=":$number"

# Time a process has run on a processor, in nanoseconds, from the scheduler
# (the clock ticks of /proc/PID/stat are too coarse for a share of 1%).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ ns += $1 } END { printf "%.0f", ns }'; }

# Runs kal with the key script (none: the window's keys), lets it settle,
# then prints the share of one core it used over the next SECONDS.
measure() {
  local label="$1" keys="$2" settle="$3"
  if [ -n "$keys" ]; then
    KAL_KEYS="$keys" "${pin[@]}" "$kal" "$object" >/dev/null 2>&1 &
  else
    env -u KAL_KEYS "${pin[@]}" "$kal" "$object" >/dev/null 2>&1 &
  fi
  kal_pid=$!
  sleep "$settle"
  local t0 c0 t1 c1
  t0="$(date +%s.%N)"
  c0="$(cpu_ns "$kal_pid")"
  sleep "$seconds"
  t1="$(date +%s.%N)"
  c1="$(cpu_ns "$kal_pid")"
  # SIGTERM reaches SDL as a closed window: the viewer ends cleanly.
  kill -TERM "$kal_pid" 2>/dev/null || true
  wait "$kal_pid" 2>/dev/null || true
  kal_pid=""
  awk -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" -v label="$label" \
    'BEGIN { printf "%-34s %6.2f %% of one core\n", label, 100 * c / 1e9 / (t1 - t0) }'
}

# A key that is no menu choice blanks the screen and fades the menu in again:
# one fade-in of 64 retraces at 70 Hz after another.
fades="$(printf '1%.0s' $(seq 1 400))"

echo "kal window on Xvfb $DISPLAY, ${seconds} s each"
measure "waiting at the menu for a key" "" 3
fade_line="$(measure "fading (a new picture each retrace)" "$fades" 1)"
echo "$fade_line"
measure "spinning $(basename "$object") (60 Hz)" "x{frames 100000}" 3
echo "$fade_line" | awk '{ printf "%-34s %6.3f ms of one core (70 presents a second)\n", "presenting one retrace", $(NF-4) * 10 / 70 }'
