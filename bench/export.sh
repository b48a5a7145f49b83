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
# Then the same on several cores (BENCH_CPUS, default 8 cores from core 2 on,
# all of them on a machine with fewer): kal-export draws and codes on all it
# is given (its default), and the others may use them as they will; there the
# wall time counts, each program's median wall time printed with its
# processor time in brackets.
#
# Targets: kal-export at least 3 times faster than the faster of convert and
# ffmpeg, and its file no larger than gifsicle -O3's. With one core the speed
# is judged on processor time; on several, on wall time: kal-export on the
# cores against the faster of the others on one core or on the cores, each
# on its better. Exits 1 when one is missed. BENCH_SKIP_CONVERT=1 leaves
# convert out.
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
# On the cores in $on_cpus (default the one core).
times_of() {
  python3 - "${on_cpus:-$bench_cpu}" "$@" <<'EOF'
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

if [ "$(nproc)" -ge 10 ]; then
  bench_cpus="${BENCH_CPUS:-2-9}"
else
  bench_cpus="${BENCH_CPUS:-0-$(($(nproc) - 1))}"
fi
cpu_count="$(taskset -c "$bench_cpus" nproc)"

echo "one core (CPU $bench_cpu), 360 frames of 320 x 240, processor time (wall time in brackets),"
echo "then on $cpu_count cores (CPUs $bench_cpus): wall time (processor time in brackets);"
echo "median of $bench_runs rounds; $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
printf '%-10s %-17s %-17s %-17s %-17s %8s %8s %8s %8s\n' object kal-export ffmpeg convert \
  'gifsicle -O3' kal-B ffmpeg-B convert-B gifsic-B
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
  many=""
  if [ "$cpu_count" -gt 1 ]; then
    kal_m="$work/$name-kal-many.times"
    ff_m="$work/$name-ffmpeg-many.times"
    : >"$kal_m" >"$ff_m"
    for ((round = 0; round < bench_runs; round++)); do
      on_cpus="$bench_cpus" times_of "$kal_export" "$object" -o "$work/$name-kal-many.gif" --quiet >>"$kal_m"
      on_cpus="$bench_cpus" times_of ffmpeg -v error -y -framerate 50 -i "$frames/f-%03d.png" \
        "$work/$name-ffmpeg-many.gif" >>"$ff_m"
    done
    cmp -s "$work/$name-kal.gif" "$work/$name-kal-many.gif" ||
      { echo "$name: the GIF made on $cpu_count cores differs from the one made on one" >&2; exit 1; }
    km_s="$(column_median 1 <"$kal_m")" km_w="$(column_median 2 <"$kal_m")"
    fm_s="$(column_median 1 <"$ff_m")" fm_w="$(column_median 2 <"$ff_m")"
    if [ "${BENCH_SKIP_CONVERT:-0}" = 1 ]; then
      imm_s=nan imm_w=nan
    else
      read -r imm_s imm_w < <(on_cpus="$bench_cpus" times_of "$convert" -delay 2 -loop 0 \
        "$frames"/f-*.png "$work/$name-convert-many.gif")
    fi
    many=yes
  fi
  kal_b="$(size_of "$work/$name-kal.gif")"
  ff_b="$(size_of "$work/$name-ffmpeg.gif")"
  gs_b="$(size_of "$work/$name-gifsicle.gif")"

  # On several cores the wall times decide; each peer on its better setting.
  if [ -n "$many" ]; then
    judged="$(awk -v k="$km_w" -v f1="$ff_w" -v f2="$fm_w" -v i1="$im_w" -v i2="$imm_w" 'BEGIN {
      f = f1 < f2 ? f1 : f2; i = "nan"
      if (i1 != "nan") i = i1; if (i2 != "nan" && (i == "nan" || i2 + 0 < i + 0)) i = i2
      print k, f, i }')"
    how="wall time on $cpu_count cores"
  else
    judged="$kal_s $ff_s $im_s"
    how="processor time on one core"
  fi
  read -r judged_k judged_f judged_i <<<"$judged"
  verdict="$(awk -v k="$judged_k" -v f="$judged_f" -v i="$judged_i" -v kb="$kal_b" -v gb="$gs_b" \
    -v how="$how" 'BEGIN {
    fastest = f; if (i != "nan" && i + 0 < fastest) fastest = i
    speed = fastest / k
    ok = (speed >= 3 && kb <= gb) ? "ok" : "MISSED"
    printf "%s (%.1fx the faster by %s, %.1f%% of gifsicle -O3)", ok, speed, how, 100 * kb / gb }')"
  shown() { [ "$1" = nan ] && echo - || printf '%.3fs (%.3fs)' "$1" "$2"; }
  printf '%-10s %-17s %-17s %-17s %-17s %8s %8s %8s %8s\n' "$name" "$(shown "$kal_s" "$kal_w")" \
    "$(shown "$ff_s" "$ff_w")" "$(shown "$im_s" "$im_w")" "$(shown "$gs_s" "$gs_w")" \
    "$kal_b" "$ff_b" "$im_b" "$gs_b"
  if [ -n "$many" ]; then
    printf '%-10s %-17s %-17s %-17s\n' "  $cpu_count cores" "$(shown "$km_w" "$km_s")" \
      "$(shown "$fm_w" "$fm_s")" "$(shown "$imm_w" "$imm_s")"
  fi
  echo "  $verdict"
  case "$verdict" in MISSED*) failed=1 ;; esac
done
exit "$failed"
