#!/usr/bin/env bash
# Installs the Debian packages that KAL needs, by what they are for:
#
#   scripts/install-deps.sh [viewer] [tests] [bench] [web]
#
#   viewer  building and running the viewer and its tools (the default)
#   tests   what the tests add: GoogleTest, the X server, the tools they drive
#   bench   what the benchmarks and the fuzzers add
#   web     the browser build (make web) and its tests in headless Chromium
#           (the tests' npm packages come from package-lock.json)
#
# Safe to run again: it installs only what is missing. As root it uses
# apt-get; otherwise it prints the one command to run and stops (status 1).
set -euo pipefail

viewer=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libpng-dev
  libassimp-dev libmeshoptimizer-dev libcli11-dev
  libgif-dev
)
tests=(
  libgtest-dev libgmock-dev googletest
  clang-format python3
  xvfb xauth x11-utils imagemagick
  assimp-testmodels
  lintian desktop-file-utils mandoc groff libxml2-utils
  tmux libsixel-dev
  openbox xdotool
)
bench=(
  libbenchmark-dev clang libclang-rt-14-dev
  libosmesa6-dev time valgrind python3 assimp-testmodels
  assimp-utils
  gifsicle ffmpeg imagemagick
)
web=(
  emscripten chromium nodejs python3
)

[ $# -eq 0 ] && set -- viewer
packages=()
for group in "$@"; do
  case "$group" in
    viewer) packages+=("${viewer[@]}") ;;
    tests) packages+=("${tests[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    web) packages+=("${web[@]}") ;;
    *)
      echo "install-deps.sh: unknown group '$group' (viewer, tests, bench, web)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: KAL needs these Debian packages: ${missing[*]}" >&2
  echo "sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install under way (a second build on the same machine) is waited
# for rather than failed on.
lock=(-o DPkg::Lock::Timeout=900)
apt-get "${lock[@]}" update -qq
apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
