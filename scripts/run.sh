#!/usr/bin/env bash
# Sets up what is missing, builds ВЕЛТ Монитор and starts it. Arguments go to
# the program: --simulate runs it against the built-in meter simulator,
# --port /dev/ttyUSB0 names the meter's port.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "Пакеты: проверка и установка недостающих…" >&2
scripts/deps.sh
# shellcheck source=scripts/build_steps.sh
source scripts/build_steps.sh
build_quietly build/release -DCMAKE_BUILD_TYPE=Release -DVELT_TESTS=OFF -DVELT_BENCH=OFF
exec build/release/app/velt-monitor "$@"
