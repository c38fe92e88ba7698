#!/usr/bin/env bash
# Sets up what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs every test under
# Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "Пакеты: проверка и установка недостающих…" >&2
scripts/deps.sh --test
# shellcheck source=scripts/build_steps.sh
source scripts/build_steps.sh
# The test build is clang's: with the Qt headers precompiled once for each
# larger library and once for all the tests it compiles in half of gcc's
# time, and lld links in half of gold's. The benchmarks print figures and
# assert nothing: they are built by the release build that runs them
# (README, Speed), not here. Line tables (-g1) are what the sanitizers'
# reports need. The library is compiled eight files to a unit. The release
# build (gcc, file by file, no precompiled headers) keeps each file's
# includes honest. The fuzzers of the parsers of outside input are built
# here too, on the tests' own libraries, with only what they parse
# instrumented for them (fuzz/).
build_quietly build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELT_SANITIZE=ON -DVELT_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DVELT_PRECOMPILE=ON -DCMAKE_UNITY_BUILD=ON -DVELT_FUZZ_HARNESSES=ON \
  -DVELT_BENCH=OFF -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
export QT_QPA_PLATFORM=offscreen
cd build/test
# Side by side, three for each core: most tests spend their time waiting
# on the meter's line, a server or a child process, and each has its own
# folders, ports and servers. The longest start first. The whole day of
# real read cycles (label full-day) runs beside the benchmarks:
# ctest --test-dir build/test -L full-day.
echo "Тесты…" >&2
status=0
ctest --output-on-failure -j"$(( $(nproc) * 3 ))" -LE full-day "$@" || status=$?
cd ../..
# Then each fuzzer for 20 s from its seed corpus, on the whole machine. A
# regression that crashes one fails the run.
fuzz_status=0
scripts/run_fuzzers.sh build/test 20 || fuzz_status=$?
(( status == 0 )) || exit "$status"
exit "$fuzz_status"
