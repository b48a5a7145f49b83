#!/usr/bin/env bash
# Checks KAL as it is installed: the install tree from `cmake --install`, the
# man pages and desktop entry, the installed viewer run from an empty folder,
# the .deb through lintian and (as root) through apt-get install and remove,
# and `make run`'s build of the viewer alone as a user without root.
#
#   packaging/test-package.sh BUILD_DIR     (a build made by `make package`)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$(realpath "${1:?usage: test-package.sh BUILD_DIR}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# --- The install tree holds exactly what it should.
dest="$work/dest"
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
tools=(kal)
for tool in kal-import kal-export; do [ -x "$build/$tool" ] && tools+=("$tool"); done
{
  for tool in "${tools[@]}"; do
    echo "usr/bin/$tool"
    echo "usr/share/man/man1/$tool.1.gz"
  done
  echo usr/share/applications/kal.desktop
  echo usr/share/doc/kal/changelog.gz
  echo usr/share/doc/kal/copyright
  for size in 48 128 256; do echo "usr/share/icons/hicolor/${size}x$size/apps/kal.png"; done
  echo usr/share/mime/packages/kal.xml
  # The importer the viewer loads when it opens a mesh file.
  if [ -f "$build/kal-meshes.so" ]; then
    echo "usr/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")/kal/modules/kal-meshes.so"
  fi
  (cd objects && git -C "$root" ls-files objects | sed 's|^|usr/share/kal/|' | grep -E '\.K04$|/README\.md$|/LICENSE[^/]*$')
} | sort >"$work/expected"
(cd "$dest" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
if diff -u "$work/expected" "$work/installed" >"$work/tree.diff"; then
  pass "install tree (${#tools[@]} programs, $(wc -l <"$work/installed") files)"
else
  fail "install tree differs from the expected one:"; cat "$work/tree.diff" >&2
fi

# --- Man pages render without warnings; the desktop entry and MIME type are valid.
for tool in "${tools[@]}"; do
  page="$root/man/$tool.1"
  if out="$(mandoc -T lint -W warning "$page" 2>&1)" && [ -z "$out" ] &&
    out="$(groff -man -ww -Tutf8 "$page" 2>&1 >/dev/null)" && [ -z "$out" ]; then
    pass "man page $tool.1"
  else
    fail "man page $tool.1: $out"
  fi
done
desktop-file-validate "$dest/usr/share/applications/kal.desktop" && pass "desktop entry" || fail "desktop entry"
if command -v xmllint >/dev/null; then
  xmllint --noout "$dest/usr/share/mime/packages/kal.xml" && pass "MIME type" || fail "MIME type"
fi

# --- The installed viewer, from an empty folder, on an installed sample.
empty="$work/empty"
mkdir -p "$empty"
status=0
(cd "$empty" && KAL_VIDEO=headless KAL_KEYS='a{frames 30} q' KAL_TRACE="$work/trace" \
  "$dest/usr/bin/kal" "$dest/usr/share/kal/objects/torus.K04" >/dev/null) || status=$?
if [ "$status" -eq 0 ] && grep -q '^triangle ' "$work/trace" && [ "$(tail -1 "$work/trace")" = "exit 0" ]; then
  pass "installed kal spins an installed sample from an empty folder"
else
  fail "installed kal: status $status"
fi
status=0
(cd "$empty" && KAL_VIDEO=headless KAL_KEYS='a{frames 3} q' KAL_TRACE="$work/mesh-trace" \
  "$dest/usr/bin/kal" "$root/tests/data/import/cube.obj" >/dev/null 2>&1) || status=$?
if [ "$status" -eq 0 ] && grep -q '^triangle ' "$work/mesh-trace"; then
  pass "installed kal opens a mesh file"
else
  fail "installed kal on a mesh file: status $status"
fi
if [ -x "$dest/usr/bin/kal-export" ]; then
  status=0
  (cd "$empty" && "$dest/usr/bin/kal-export" "$root/tests/data/import/cube.obj" -o "$work/mesh.gif" \
    --frames 3 --quiet) || status=$?
  if [ "$status" -eq 0 ] && [ -s "$work/mesh.gif" ]; then
    pass "installed kal-export exports a mesh file"
  else
    fail "installed kal-export on a mesh file: status $status"
  fi
fi
version_line="$("$dest/usr/bin/kal" --version 2>&1 || true)"
if [[ "$version_line" =~ ^kal\ [0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  pass "kal --version: $version_line"
else
  fail "kal --version printed '$version_line'"
fi

# --- The .deb: no lintian errors (warnings are listed), then installed and removed.
deb="$(ls "$build"/kal_*.deb | head -1)"
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian" | sed 's/^/  lintian: /' || true
if grep -q '^E:' "$work/lintian"; then fail "lintian reports errors"; else pass "lintian: no errors"; fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 && [[ "$(kal --version)" == kal\ * ]] &&
    [ -f /usr/share/kal/objects/cube.K04 ]; then
    pass "apt-get install ./$(basename "$deb"): $(kal --version)"
  else
    fail "apt-get install"; tail -5 "$work/apt.log" >&2
  fi
  apt-get remove -y -qq kal >>"$work/apt.log" 2>&1 || fail "apt-get remove"
  left="$(dpkg -L kal 2>/dev/null | grep -v '^/usr$\|^/usr/share$' | while read -r f; do [ -f "$f" ] && echo "$f"; done || true)"
  if ! dpkg-query -W -f='${Status}' kal 2>/dev/null | grep -q 'install ok installed' &&
    [ ! -e /usr/bin/kal ] && [ ! -e /usr/share/kal ] && [ -z "$left" ]; then
    pass "apt-get remove leaves nothing behind"
  else
    fail "apt-get remove left files behind: $left"
  fi
else
  echo "skip: installing the .deb needs root"
fi

# --- `make run` builds the viewer alone, and builds as a user without root.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  tree="$work/clone"
  mkdir -p "$tree"
  git -C "$root" ls-files -z | (cd "$root" && xargs -0 cp --parents -t "$tree")
  chown -R nobody "$work"
  chmod 755 "$work"
  if runuser -u nobody -- make -C "$tree" build JOBS="${JOBS:-4}" >"$work/build.log" 2>&1 &&
    [ -x "$tree/build/kal" ]; then
    if grep -q 'tests/' "$work/build.log"; then
      fail "make run's build compiled tests"
    else
      pass "make run's build, without root: the viewer alone ($(grep -c 'Building CXX' "$work/build.log") files compiled)"
    fi
  else
    fail "make run's build without root"; tail -5 "$work/build.log" >&2
  fi
else
  echo "skip: the build without root needs root to switch to another user"
fi

if [ "$failures" -ne 0 ]; then
  echo "test-package: $failures failed" >&2
  exit 1
fi
echo "test-package: all passed"
