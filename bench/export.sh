#!/usr/bin/env bash
# kal-export against the usual ways of making a GIF, side by side on one core:
# the same 360 frames of a spin (the whole turn of the default mode), written
# once as palette PNGs by kal-export itself, turned into a GIF by ImageMagick's
# convert and by ffmpeg's GIF encoder, and the smallest GIF gifsicle -O3
# makes of ffmpeg's; kal-export's time includes loading and rendering.
#
#   bench/export.sh [KAL_EXPORT_BINARY]
#
# Each time is the processor time of the whole process (user and system, as
# the kernel accounts the finished process, every thread included), the
# median of BENCH_RUNS runs (default 5; convert runs once, it takes seconds);
# the programs take turns within each round, so a busy spell of the machine
# touches them alike. The wall time of the same runs is printed beside it.
#
# Targets: kal-export at least 3 times faster than the faster of convert and
# ffmpeg, and its file no larger than gifsicle -O3's. Exits 1 when one is
# missed. BENCH_SKIP_CONVERT=1 leaves convert out.
#
# Objects: the cube and a real model of 3732 polygons (Debian's
# assimp-testmodels, as compare.sh has it).
set -euo pipefail
source "$(dirname "$0")/common.sh"

kal_export="${1:-$bench_build/kal-export}"
[ -x "$kal_export" ] || { echo "no $kal_export: build it first (make bench)" >&2; exit 1; }
for tool in ffmpeg gifsicle python3; do
  command -v "$tool" >/dev/null || { echo "no $tool: scripts/install-deps.sh bench" >&2; exit 1; }
done
# ImageMagick's own convert (BENCH_CONVERT), by the name Debian gives it
# where there is one: a `convert` earlier on the PATH may be another program.
convert="${BENCH_CONVERT:-$(command -v convert-im6.q16 || command -v magick || command -v convert || true)}"
if [ -z "$convert" ] || ! "$convert" -version 2>/dev/null | grep -q ImageMagick; then
  echo "no ImageMagick convert: scripts/install-deps.sh bench" >&2
  exit 1
fi
work="$bench_build/export"
rm -rf "$work"
mkdir -p "$work"

cases=(
  "cube $bench_root/objects/cube.K04"
  "mesh-3732 $(ensure_mesh)"
)

# "PROCESSOR WALL" seconds of one run, pinned, its output thrown away.
times_of() {
  python3 - "$bench_cpu" "$@" <<'EOF'
import os, subprocess, sys, time
cpu, argv = sys.argv[1], sys.argv[2:]
t0 = time.monotonic()
proc = subprocess.Popen(["taskset", "-c", cpu] + argv, stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(proc.pid, 0)
wall = time.monotonic() - t0
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit(f"failed: {' '.join(argv)}")
print(f"{usage.ru_utime + usage.ru_stime:.6f} {wall:.6f}")
EOF
}

# The median of column $1 of the lines on standard input.
column_median() { awk -v c="$1" '{ print $c }' | median; }

size_of() { stat -c %s "$1"; }

echo "one core (CPU $bench_cpu), 360 frames of 320 x 240, processor time (wall time in brackets),"
echo "median of $bench_runs rounds; $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
printf '%-10s %-17s %-17s %-17s %-17s %8s %8s %8s %8s  %s\n' object kal-export ffmpeg convert \
  'gifsicle -O3' kal-B ffmpeg-B convert-B gifsic-B targets
failed=0
for c in "${cases[@]}"; do
  read -r name object <<<"$c"
  frames="$work/$name"
  mkdir -p "$frames"
  "$kal_export" "$object" -o "$frames/f-%03d.png" --quiet

  kal_t="$work/$name-kal.times"
  ff_t="$work/$name-ffmpeg.times"
  gs_t="$work/$name-gifsicle.times"
  : >"$kal_t" >"$ff_t" >"$gs_t"
  for ((round = 0; round < bench_runs; round++)); do
    times_of "$kal_export" "$object" -o "$work/$name-kal.gif" --quiet >>"$kal_t"
    times_of ffmpeg -v error -y -framerate 50 -i "$frames/f-%03d.png" "$work/$name-ffmpeg.gif" >>"$ff_t"
    times_of gifsicle -O3 "$work/$name-ffmpeg.gif" -o "$work/$name-gifsicle.gif" >>"$gs_t"
  done
  kal_s="$(column_median 1 <"$kal_t")" kal_w="$(column_median 2 <"$kal_t")"
  ff_s="$(column_median 1 <"$ff_t")" ff_w="$(column_median 2 <"$ff_t")"
  gs_s="$(column_median 1 <"$gs_t")" gs_w="$(column_median 2 <"$gs_t")"
  if [ "${BENCH_SKIP_CONVERT:-0}" = 1 ]; then
    im_s=nan im_w=nan im_b=-
  else
    read -r im_s im_w < <(times_of "$convert" -delay 2 -loop 0 "$frames"/f-*.png "$work/$name-convert.gif")
    im_b="$(size_of "$work/$name-convert.gif")"
  fi
  kal_b="$(size_of "$work/$name-kal.gif")"
  ff_b="$(size_of "$work/$name-ffmpeg.gif")"
  gs_b="$(size_of "$work/$name-gifsicle.gif")"

  verdict="$(awk -v k="$kal_s" -v f="$ff_s" -v i="$im_s" -v kb="$kal_b" -v gb="$gs_b" 'BEGIN {
    fastest = f; if (i != "nan" && i + 0 < fastest) fastest = i
    speed = fastest / k
    ok = (speed >= 3 && kb <= gb) ? "ok" : "MISSED"
    printf "%s (%.1fx the faster, %.1f%% of gifsicle -O3)", ok, speed, 100 * kb / gb }')"
  shown() { [ "$1" = nan ] && echo - || printf '%.3fs (%.3fs)' "$1" "$2"; }
  printf '%-10s %-17s %-17s %-17s %-17s %8s %8s %8s %8s  %s\n' "$name" "$(shown "$kal_s" "$kal_w")" \
    "$(shown "$ff_s" "$ff_w")" "$(shown "$im_s" "$im_w")" "$(shown "$gs_s" "$gs_w")" \
    "$kal_b" "$ff_b" "$im_b" "$gs_b" "$verdict"
  case "$verdict" in MISSED*) failed=1 ;; esac
done
exit "$failed"
