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
# gold links the sanitized test programs in about two thirds of ld's time.
# The benchmarks print figures and assert nothing: they are built by the
# release build that runs them (README, Speed), not here. Line tables (-g1)
# are what the sanitizers' reports need; full debug information is a tenth
# of the compile time more. The library is compiled eight files to a unit:
# Qt's headers are read an eighth as often (3 minutes in place of 5). The
# release build compiles file by file, which keeps each file's includes
# honest.
build_quietly build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELT_SANITIZE=ON -DVELT_WERROR=ON \
  -DVELT_BENCH=OFF -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DCMAKE_UNITY_BUILD=ON
export QT_QPA_PLATFORM=offscreen
cd build/test
# Side by side, twice as many as there are cores: most tests spend their
# time waiting on the meter's line, a server or a child process, and each
# has its own folders, ports and servers. The longest start first. The
# whole day of real read cycles (label full-day) runs beside the benchmarks:
# ctest --test-dir build/test -L full-day.
echo "Тесты…" >&2
ctest --output-on-failure -j"$(( $(nproc) * 2 ))" -LE full-day "$@"
# The parsers of outside input, each fuzzed for 20 s from its seed corpus
# (fuzz/, built with clang): a regression that crashes one shows here.
cd ../..
scripts/fuzz.sh 20
