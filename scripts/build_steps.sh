# Shared by run.sh and test.sh: configure and build quietly. One line per
# stage; where standard error is a terminal, the percentage and the time
# gone by on one line that is rewritten; when the build fails, the
# compiler's messages, and the build's own exit status.
#   build_quietly BUILD_DIR CMAKE_ARGUMENTS...
#
# The estimate is this machine's own last full build of the same kind,
# kept in the user's cache so that it outlives a removed build folder; with
# none recorded there is no estimate. A build folder configured before is
# only brought up to date, which no full build's time foretells.

build_times_dir() {
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/velt-monitor"
}

# "3 мин 12 с", "45 с".
format_duration() {
  local seconds=$1
  if (( seconds >= 60 )); then
    echo "$(( seconds / 60 )) мин $(( seconds % 60 )) с"
  else
    echo "$seconds с"
  fi
}

# Builds are Ninja's: it starts the next compilation the moment one ends
# and finds an unchanged tree unchanged at once, where make walks every
# target's rules again (a quarter-minute on the test build, paid again by
# every packaging of it). Its status is given cmake's form, "[ 45%] ", so
# that the marks read the same from either. A folder configured before keeps
# the generator it was made with.
build_generator=Ninja
export NINJA_STATUS='[%p] '

# A cmake progress mark that began a step doing work, a compilation or a
# link (an extended regular expression for both bash and grep). A build
# that prints none had nothing to do.
build_work_mark='^\[ *[0-9]+%\] (Building|Linking) '

# Reads the build's output on standard input. Says the stage's line once the
# first compilation starts, and where standard error is a terminal keeps a
# line "Сборка: 45 % · 1 мин 23 с" up to date every second, even while the
# output stalls. Parallel jobs may print their marks out of order; the
# percentage shown is the highest seen, so it never goes back.
#   show_build_progress ESTIMATE_SECONDS_OR_EMPTY SHOW_ON_TERMINAL(0|1)
show_build_progress() {
  local estimate=$1 on_terminal=$2
  local started=$SECONDS percent=0 working=0 line pending="" status
  while true; do
    if IFS= read -r -t 1 line; then
      line=$pending$line
      pending=""
    else
      status=$?
      if (( status > 128 )); then
        # A timeout: a partial line waits for its end.
        pending+=$line
        line=""
      else
        [[ -n $line ]] || break
        line=$pending$line
        pending=""
      fi
    fi
    if [[ -n $line ]]; then
      if [[ $line =~ ^\[\ *([0-9]+)%\] ]] && (( 10#${BASH_REMATCH[1]} > percent )); then
        percent=$(( 10#${BASH_REMATCH[1]} ))
      fi
      if (( !working )) && [[ $line =~ $build_work_mark ]]; then
        working=1
        if [[ -n $estimate ]]; then
          echo "Сборка (прошлая полная сборка на этой машине: $(format_duration "$estimate"))…" >&2
        else
          echo "Сборка…" >&2
        fi
      fi
    fi
    if (( working && on_terminal )); then
      printf '\rСборка: %d %% · %s%s\033[K' "$percent" "$(format_duration $(( SECONDS - started )))" \
        "${estimate:+ из ~$(format_duration "$estimate")}" >&2
    fi
  done
  if (( working && on_terminal )); then
    printf '\r\033[K' >&2
  fi
}

# The compiler's messages from a failed build's log, without the progress
# marks and the build tool's bookkeeping.
failure_lines() {
  grep -vE '^\[ *[0-9]+%\] |^g?make\[[0-9]+\]: (Entering|Leaving) directory|^Consolidate compiler generated dependencies|^ninja: build stopped' "$1" || true
}

build_quietly() {
  local dir=$1
  shift
  local jobs log status=0 full=0 estimate="" record on_terminal=0 started generator=()
  # One more job than cores: a compiler waiting on the disk leaves a core idle.
  jobs=$(( $(nproc) + 1 ))
  log="$dir/build.log"
  record="$(build_times_dir)/$(basename "$dir").seconds"
  mkdir -p "$dir"
  # From an empty folder: the kind of build the estimate is kept for.
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    full=1
    generator=(-G "$build_generator")
  fi
  if (( full )) && [[ -s $record ]]; then
    estimate=$(<"$record")
  fi
  [[ -t 2 ]] && on_terminal=1

  echo "Настройка сборки…" >&2
  cmake -S . -B "$dir" "${generator[@]}" "$@" >"$dir/configure.log" 2>&1 || status=$?
  if (( status != 0 )); then
    cat "$dir/configure.log" >&2
    echo "Настройка сборки не удалась (код $status). Журнал: $dir/configure.log" >&2
    return "$status"
  fi

  started=$SECONDS
  # The status is written inside the group: under errexit a failing command
  # would otherwise end the group before it could be kept.
  rm -f "$dir/build.status"
  { cmake --build "$dir" -j"$jobs" 2>&1 && echo 0 >"$dir/build.status" || echo "$?" >"$dir/build.status"; } |
    tee "$log" | show_build_progress "$estimate" "$on_terminal"
  status=$(<"$dir/build.status")

  if (( status != 0 )); then
    failure_lines "$log" >&2
    echo "Сборка не удалась (код $status). Весь журнал: $log" >&2
    return "$status"
  fi
  if ! grep -qE "$build_work_mark" "$log"; then
    echo "Сборка не нужна" >&2
    return 0
  fi
  echo "Сборка закончена за $(format_duration $(( SECONDS - started )))" >&2
  if (( full )); then
    mkdir -p "$(dirname "$record")" && echo $(( SECONDS - started )) >"$record" || true
  fi
}
