#!/usr/bin/env bash
# Fails when a C++ file of the project (src/, tests/, bench/ and any other) differs from what
# clang-format makes of it with the project's .clang-format, and prints where.
#   scripts/check-format.sh --fix   rewrites them instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# The files git knows (new ones included, build folders left out); a tree without git gets
# the same folders searched.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
else
  mapfile -t files < <({
    find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null || true
    find . -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\n'
  } | sort -u)
fi
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done # not the ones just deleted
files=("${existing[@]}")
[ ${#files[@]} -gt 0 ] || { echo "check-format: no C++ files found" >&2; exit 1; }
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
echo "check-format: $(clang-format --version | head -n 1), ${#files[@]} files"
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "check-format: FAILED; scripts/check-format.sh --fix formats them" >&2
  exit 1
fi
echo "check-format: every file is formatted"
