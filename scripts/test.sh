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
# includes honest.
build_quietly build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELT_SANITIZE=ON -DVELT_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DVELT_PRECOMPILE=ON -DCMAKE_UNITY_BUILD=ON \
  -DVELT_BENCH=OFF -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
export QT_QPA_PLATFORM=offscreen
# The parsers of outside input are fuzzed meanwhile, each for 20 s from
# its seed corpus (fuzz/, built with clang in a tree of its own), at the
# lowest priority: the tests spend much of their time waiting on the
# meter's line, servers and child processes, and the fuzzers' build and
# runs take the processors they leave. A regression that crashes one
# fails the run.
# A session of its own is a scheduling group of its own as well
# (autogroup): the group itself is given the lowest priority, or nice
# would count only inside it and the fuzzers would take half the machine.
mkdir -p build
setsid --wait sh -c 'echo 19 >/proc/self/autogroup 2>/dev/null; exec nice -n 19 scripts/fuzz.sh 20' \
  >build/fuzz.log 2>&1 &
fuzzing=$!
# Its own process group: ended with the test run when that is stopped.
trap 'kill -- -"$fuzzing" 2>/dev/null || true' INT TERM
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
echo "Фаззеры…" >&2
fuzz_status=0
wait "$fuzzing" || fuzz_status=$?
cat build/fuzz.log >&2
(( status == 0 )) || exit "$status"
exit "$fuzz_status"
