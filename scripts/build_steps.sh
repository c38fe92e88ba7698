# Shared by run.sh and test.sh: configure and build quietly, one line per
# stage with its estimate, the percentage where standard error is a
# terminal, and the whole log only when something fails.
#   build_quietly BUILD_DIR MINUTES_ON_TWO_CORES CMAKE_ARGUMENTS...

build_quietly() {
  local dir=$1 minutes_on_two=$2
  shift 2
  local cores jobs log minutes
  cores=$(nproc)
  # One more job than cores: a compiler waiting on the disk leaves a core idle.
  jobs=$(( cores + 1 ))
  log="$dir/build.log"
  mkdir -p "$dir"
  minutes=$(( (minutes_on_two * 2 + cores - 1) / cores ))
  (( minutes < 1 )) && minutes=1
  echo "Настройка сборки…" >&2
  if ! cmake -S . -B "$dir" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
  echo "Сборка (на $cores ядрах около $minutes мин)…" >&2
  local status=0
  if [[ -t 2 ]]; then
    # cmake's own "[ 45%]" marks, shown on one line as they come.
    { cmake --build "$dir" -j"$jobs" 2>&1; echo "$?" >"$dir/build.status"; } | tee -a "$log" |
      while IFS= read -r line; do
        if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
          printf '\rСборка: %s%%' "${BASH_REMATCH[1]}" >&2
        fi
      done
    status=$(cat "$dir/build.status")
    printf '\r\033[K' >&2
  else
    cmake --build "$dir" -j"$jobs" >>"$log" 2>&1 || status=$?
  fi
  if (( status != 0 )); then
    cat "$log" >&2
    return 1
  fi
}
