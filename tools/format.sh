#!/usr/bin/env bash
# Formats every C++ file of the repository with its .clang-format, or with --check only tells
# which files differ from it, and checks the engine's one-way includes (tools/check-layers.sh):
# non-zero exit when any file differs or any room includes one after it.
#   tools/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
# The files git knows; outside a repository there is nothing to go by, and a check of no files
# would pass.
listing=$(git ls-files '*.h' '*.cpp') || { echo "format: not a git repository" >&2; exit 2; }
mapfile -t files <<<"$listing"
if [[ "${1:-}" == "--check" ]]; then
  if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
    clang-format --dry-run "${files[@]}" 2>&1 | grep -oE '^[^: ]+\.(h|cpp):[0-9]+:' | cut -d: -f1 | sort -u |
      sed 's/^/format: differs from .clang-format: /' >&2
    echo "format: run tools/format.sh" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files as .clang-format wants them"
  tools/check-layers.sh
else
  clang-format -i "${files[@]}"
fi
