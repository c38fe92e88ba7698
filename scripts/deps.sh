#!/usr/bin/env bash
# Installs the Debian 12 packages ВЕЛТ Монитор needs to build, run and test,
# and only those that are missing. Quiet when nothing is missing.
set -euo pipefail

# qt6-websockets-dev: Debian's qt6-httpserver-dev needs its CMake files
# without depending on it.
build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev
  libqcustomplot-dev libqcustomplot2.1-qt6 libxlsxwriter-dev libqt6sql6-sqlite libqt6sql6-psql libpq-dev libsqlite3-dev qt6-translations-l10n help2man
  libmosquitto-dev qt6-httpserver-dev qt6-websockets-dev
)
test_packages=(fonts-dejavu-core libminizip-dev postgresql systemd poppler-utils lintian appstream desktop-file-utils bash-completion man-db file
  mosquitto mosquitto-clients prometheus
  libjs-chart.js chromium chromium-driver python3-selenium openssl
  clang lld)

wanted=("${build_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
  wanted+=("${test_packages[@]}")
fi

# One question to dpkg for all of them: the scripts ask it at every start.
declare -A installed=()
while read -r pkg state; do
  [[ "$state" == "install ok installed" ]] && installed[$pkg]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [[ -n "${installed[$pkg]:-}" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Установка пакетов: ${missing[*]}" >&2
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another install under way (an update manager, a second build) holds the
# package manager's lock: wait for it instead of failing.
lock_wait=(-o DPkg::Lock::Timeout=600)
"${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update -qq
"${sudo_cmd[@]}" apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
