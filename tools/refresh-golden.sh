#!/usr/bin/env bash
# Rewrites the kept outputs of every scenario (tests/whole_board/golden/expected) from the current
# build: for each scenario exactly what tests/whole_board/golden/kept.txt keeps, and nothing else
# (files its row no longer keeps, and folders of scenarios that are gone, are removed).
# Run it when a change of behaviour is meant, and read the diff before committing it:
#   tools/refresh-golden.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake --build "$dir" --target golden_test boardtest >/dev/null
rm -rf tests/whole_board/golden/expected
mkdir tests/whole_board/golden/expected
BT_GOLDEN_REFRESH=1 "$dir/tests/whole_board/golden/golden_test" --gtest_brief=1
git status --short tests/whole_board/golden/expected | head -20
echo "$(git status --short --untracked-files=all tests/whole_board/golden/expected | wc -l) kept files differ from the last commit"
