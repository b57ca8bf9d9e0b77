#!/usr/bin/env bash
# Installs what is missing, builds Zephyra with its tests and runs every test:
# first a normal build, then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the conversion page, its worker, the row
# loop, the look-ahead that prepares images on helper threads and engines
# reading TIFF files on several threads in a build with ThreadSanitizer. Any
# failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DZEPHYRA_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

echo "== Code format =="
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
else
  find app wizard convert pdf tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run -Werror
fi
echo "All sources follow .clang-format"

echo "== Tests =="
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== Tests with AddressSanitizer and UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=$PWD/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DZEPHYRA_SANITIZE=ON

echo "== Conversion page, worker and look-ahead with ThreadSanitizer =="
# Qt is the system's, not built for the checker: scripts/tsan.supp lists
# what is left out of Qt's own code, and why. None of it is ours.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp:print_suppressions=0"
cmake -S . -B build/tsan -G Ninja -DZEPHYRA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHYRA_TSAN=ON
cmake --build build/tsan -j "$jobs" --target test_output_page test_run_rows test_look_ahead \
  test_look_ahead_run
ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 600 \
  -R '^((OutputPage|OutputPageExit|RunRows|RunWorker|InterfaceCalls|LookAhead|LookAheadRun|LookAheadLimits|PrepareImage|ImageNeedOf)[.]|test_output_page[.]x11$)'
# Engines reading TIFF files through libtiff on several threads at once.
cmake --build build/tsan -j "$jobs" --target test_tiff_kinds
ctest --test-dir build/tsan --output-on-failure --timeout 600 -R '^TiffKinds[.]EnginesOnSeveralThreads'
