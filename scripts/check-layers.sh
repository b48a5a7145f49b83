#!/usr/bin/env bash
# The rule of the line: the viewer's own code (shell, model, geometry,
# render, display) includes nothing of the platform but src/platform/pc/*.h,
# and those headers include only each other and the standard library. Lists
# every include that breaks it; status 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r line; do
  echo "check-layers: $line" >&2
  status=1
done < <(
  grep -Hn -E '^[[:space:]]*#[[:space:]]*include' \
    $(git ls-files 'src/shell/*' 'src/model/*' 'src/geometry/*' 'src/render/*' 'src/display/*') |
    grep -E '#[[:space:]]*include[[:space:]]*[<"](platform/|SDL|png)' |
    grep -v -E '#[[:space:]]*include[[:space:]]*"platform/pc/[^/"]+\.h"' || true
  grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $(git ls-files 'src/platform/pc/*.h') |
    grep -v -E '#[[:space:]]*include[[:space:]]*"platform/pc/[^/"]+\.h"' || true
)
exit $status
