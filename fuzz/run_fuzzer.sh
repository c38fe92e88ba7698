#!/usr/bin/env bash
# Runs one harness for VELT_FUZZ_SECONDS (20 by default) from its seed
# corpus. What it finds new goes to a temporary folder, never into the
# repository's corpus; a crash's input is kept in VELT_FUZZ_FINDINGS (or the
# build's fuzz-findings folder) and printed in hex, so that it can be added
# to the corpus as a test.
set -euo pipefail
fuzzer=$1
seeds=$2
name=$(basename "$fuzzer")
findings=${VELT_FUZZ_FINDINGS:-$(dirname "$fuzzer")/fuzz-findings}
mkdir -p "$findings"
work=$(mktemp -d)
# Reachable by a database server that runs as its own user (postgres, under root).
chmod 755 "$work"
# A harness's servers (velt-web's database) live under $work and end with it.
trap 'pkill -f -- "$work/" 2>/dev/null || true; sleep 0.5; rm -rf "$work"' EXIT
export TMPDIR=$work
# Qt without a screen, in UTF-8; a leak found at exit is no finding of the
# harness's input.
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 ASAN_OPTIONS=detect_leaks=0
mkdir -p "$work/new"
status=0
"$fuzzer" -max_total_time="${VELT_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/$name-" "$work/new" "$seeds" 2>"$work.log" || status=$?
grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' "$work.log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work.log"
  for crash in "$findings/$name-"*; do
    [ -e "$crash" ] && { echo "input: $crash"; od -A d -t x1 "$crash" | head -n 20; }
  done
fi
rm -f "$work.log"
exit "$status"
