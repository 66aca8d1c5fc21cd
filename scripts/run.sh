#!/bin/sh
# Installs the packages and builds everything.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"
