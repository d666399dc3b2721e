#!/usr/bin/env bash
# Checks that every C++ source keeps the style of .clang-format (clang-format 14, as Debian 12 has
# it). Prints each file that differs and ends with 1 when there is one; `clang-format -i FILE`
# mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
broken=0
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        echo "$file: not formatted as .clang-format says"
        broken=1
    fi
done
[ "$broken" -eq 0 ] && echo "format: ${#files[@]} files as .clang-format says"
exit "$broken"
