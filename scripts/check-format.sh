#!/usr/bin/env bash
# Checks that the C and C++ sources are formatted as .clang-format says.
# Lists every file that is not and exits 1; `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "check-format: $format not found (scripts/setup.sh installs it)"; exit 1; }
unformatted=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z --cached --others --exclude-standard -- 'src/*.[ch]' 'src/*.cpp' 'tools/*.[ch]' 'tools/*.cpp' \
           'tests/*.[ch]' 'tests/*.cpp' 'bench/*.[ch]' 'bench/*.cpp')
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "check-format: not formatted ($("$format" --version)):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "check-format: OK"
