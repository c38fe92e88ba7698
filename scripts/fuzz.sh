#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in a tree of their own
# (build/fuzz), every library instrumented for them, and runs each for
# SECONDS (default 20) from its seed corpus in fuzz/corpus, all at once. For
# long runs; the test command runs the harnesses of its own build. A crash
# fails the run; its input is kept in build/fuzz/fuzz/fuzz-findings.
#   scripts/fuzz.sh            # 20 s each
#   scripts/fuzz.sh 600        # ten minutes each
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
# shellcheck source=scripts/build_steps.sh
source scripts/build_steps.sh
if [ ! -f build/fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G "$build_generator" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DVELT_FUZZ=ON -DVELT_TESTS=OFF -DVELT_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DVELT_PRECOMPILE=ON \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
fi
echo "Фаззеры: сборка…" >&2
cmake --build build/fuzz --target fuzzers -j"$(nproc)" >build/fuzz/build.log 2>&1 || {
  grep -E 'error|Error' build/fuzz/build.log | head -n 40 >&2
  exit 1
}
exec scripts/run_fuzzers.sh build/fuzz "$seconds"
