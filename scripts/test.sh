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
# Measured on the 2-core build machine from a fresh clone: about 5 minutes.
build_quietly build/test 5 -DCMAKE_BUILD_TYPE=Debug -DVELT_SANITIZE=ON -DVELT_WERROR=ON
export QT_QPA_PLATFORM=offscreen
cd build/test
# Side by side, two at a time on two cores: each test has its own folders,
# ports and servers. About 8 minutes on the build machine.
echo "Тесты (на $(nproc) ядрах около 8 мин)…" >&2
ctest --output-on-failure -j"$(nproc)" "$@"
