#!/usr/bin/env bash
# Installs what is missing, builds Zephyra and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEPHYRA_BUILD_TESTS=OFF
cmake --build build/release --target zephyra
exec build/release/app/zephyra "$@"
