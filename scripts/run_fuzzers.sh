#!/usr/bin/env bash
# Runs every libFuzzer harness built in TREE (its fuzz/ folder) for SECONDS
# (default 20) from its seed corpus in fuzz/corpus, all at once: the whole
# takes SECONDS however many there are, sharing the processors. A crash
# fails the run; its input is kept in TREE/fuzz/fuzz-findings.
#   scripts/run_fuzzers.sh build/test      # as the test command runs them
#   scripts/run_fuzzers.sh build/fuzz 600  # ten minutes each
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$1
seconds=${2:-20}
harnesses=()
for harness in "$tree"/fuzz/fuzz_*; do
  [[ -f $harness && -x $harness ]] && harnesses+=("$harness")
done
if (( ${#harnesses[@]} == 0 )); then
  echo "Фаззеры: в $tree/fuzz не собрано ни одного" >&2
  exit 1
fi
echo "Фаззеры: ${#harnesses[@]}, по ${seconds} с каждый…" >&2
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for harness in "${harnesses[@]}"; do
  name=$(basename "$harness")
  # A harness that never ends is stopped: its minutes are bounded too.
  VELT_FUZZ_SECONDS=$seconds timeout --kill-after=10 $(( seconds * 3 + 120 )) \
    fuzz/run_fuzzer.sh "$harness" "fuzz/corpus/$name" >"$logs/$name" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!harnesses[@]}"; do
  name=$(basename "${harnesses[$i]}")
  status=0
  wait "${pids[$i]}" || status=$?
  if (( status == 0 )); then
    echo "$name: без сбоев" >&2
    sed 's/^/  /' "$logs/$name" >&2
  else
    failed=$(( failed + 1 ))
    echo "$name: сбой (код $status)" >&2
    cat "$logs/$name" >&2
  fi
done
if (( failed > 0 )); then
  echo "Фаззеры: сбоев $failed из ${#harnesses[@]}" >&2
  exit 1
fi
echo "Фаззеры: ${#harnesses[@]} из ${#harnesses[@]} без сбоев" >&2
