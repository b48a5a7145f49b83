#!/usr/bin/env bash
# Fails when a C++ file of the repository is not laid out as .clang-format
# says. The generated font table is left as its generator wrote it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | grep -v -E '(^|/)font_data\.cpp$' | xargs clang-format --dry-run --Werror
