#!/usr/bin/env bash
# A systemd unit of the package as systemd reads it: systemd-analyze verify
# must accept it without a word. The unit names the installed program; the
# built one stands in for it, as verify checks that the program exists.
set -euo pipefail
unit="$1"
program="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s#/usr/bin/$(basename "$program")#${program}#" "$unit" >"$work/$(basename "$unit")"
# The manual page comes with the package, not with the build.
if ! report=$(systemd-analyze verify --man=no "$work/$(basename "$unit")" 2>&1) || [[ -n "$report" ]]; then
  echo "systemd-analyze verify $(basename "$unit"):" >&2
  echo "$report" >&2
  exit 1
fi
echo "$(basename "$unit"): systemd-analyze verify reports nothing"
