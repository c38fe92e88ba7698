#!/usr/bin/env bash
# The build stage of scripts/run.sh and scripts/test.sh, run for real on a
# small project in a temporary tree: a failing build shows the compiler's
# message and ends with the build's own status, with standard error a
# terminal (through script) and without; a second build of an unchanged
# tree says "Сборка не нужна"; a tree built from nothing is foretold by the
# last such build; the percentage never goes back and the time gone by is
# shown while the output stalls.
#   check_build_steps.sh PROJECT_SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/app"
cp "$root"/scripts/{run.sh,test.sh,build_steps.sh,deps.sh} "$tree/scripts/"
cat >"$tree/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(small CXX)
add_subdirectory(app)
EOF
cat >"$tree/app/CMakeLists.txt" <<'EOF'
add_library(parts STATIC first.cpp second.cpp)
add_executable(velt-monitor main.cpp)
target_link_libraries(velt-monitor PRIVATE parts)
EOF
echo 'int first() { return 1; }' >"$tree/app/first.cpp"
echo 'int second() { return 2; }' >"$tree/app/second.cpp"
good_main='#include <cstdio>
int first(); int second();
int main(int argc, char **argv) { std::printf("started %s\n", argc > 1 ? argv[1] : ""); return first() + second() - 3; }'
broken_main='int main() { return undeclared_reading; }'

# Runs a script with standard error a file, or a terminal through script(1);
# prints what it said, and its status on the last line.
run_plain() {
  local status=0
  (cd "$tree" && bash "scripts/$1" "${@:2}" </dev/null >"$work/out" 2>&1) || status=$?
  cat "$work/out"
  echo "status $status"
}
run_on_terminal() {
  local status=0 command
  command="cd '$tree' && bash scripts/$1 ${*:2}"
  script -q -e -c "$command" /dev/null </dev/null >"$work/out" 2>&1 || status=$?
  cat "$work/out"
  echo "status $status"
}

# shellcheck source=scripts/build_steps.sh
source "$root/scripts/build_steps.sh"

# The status cmake --build itself gives this broken tree, with the scripts'
# build tool.
echo "$broken_main" >"$tree/app/main.cpp"
direct_status=0
cmake -S "$tree" -B "$work/direct" -G "$build_generator" >/dev/null 2>&1
cmake --build "$work/direct" >/dev/null 2>&1 || direct_status=$?
(( direct_status != 0 )) || fail "the broken tree built"

for script_name in run.sh test.sh; do
  for runner in run_plain run_on_terminal; do
    said=$($runner "$script_name" --simulate)
    status=${said##*status }
    [[ $status == "$direct_status" ]] ||
      fail "$script_name ($runner) ended with $status, the build with $direct_status"
    grep -q "undeclared_reading" <<<"$said" ||
      fail "$script_name ($runner) did not show the compiler's message: $said"
    grep -q "Сборка не удалась (код $direct_status)" <<<"$said" ||
      fail "$script_name ($runner) did not say the build failed: $said"
    if grep -qE '^\[ *[0-9]+%\] Building' <<<"$said"; then
      fail "$script_name ($runner) showed cmake's progress marks with the failure"
    fi
  done
done

# Mended: built and started; then nothing to do.
echo "$good_main" >"$tree/app/main.cpp"
said=$(run_on_terminal run.sh --simulate)
grep -q "started --simulate" <<<"$said" || fail "the mended tree did not start: $said"
grep -q "Сборка закончена за" <<<"$said" || fail "the build did not say it ended: $said"
said=$(run_plain run.sh --simulate)
grep -q "Сборка не нужна" <<<"$said" || fail "an unchanged tree was not said to need no build: $said"
if grep -q "^Сборка…\|^Сборка (" <<<"$said"; then
  fail "an unchanged tree announced a build: $said"
fi

# A build folder made from nothing: no estimate the first time on this
# machine, the last full build's time the next.
rm -rf "$XDG_CACHE_HOME" "$tree/build/release"
said=$(run_plain run.sh)
grep -q "^Сборка…" <<<"$said" || fail "a first build gave an estimate it had no grounds for: $said"
[[ -s $XDG_CACHE_HOME/velt-monitor/release.seconds ]] || fail "the full build's time was not recorded"
rm -rf "$tree/build/release"
said=$(run_plain run.sh)
grep -q "прошлая полная сборка на этой машине" <<<"$said" ||
  fail "a second full build was not foretold by the first: $said"

# The progress line: the marks out of order, and a stall of 2.5 s.
progress=$( {
  echo "[ 10%] Building CXX object a.o"
  echo "[ 97%] Building CXX object b.o"
  sleep 2.5
  echo "[ 95%] Linking CXX executable c"
} | show_build_progress "" 1 2>&1 >/dev/null)
shown=$(tr '\r' '\n' <<<"$progress" | grep -oE 'Сборка: [0-9]+ %' | grep -oE '[0-9]+' | tr '\n' ' ')
previous=0
for percent in $shown; do
  (( percent >= previous )) || fail "the percentage went back: $shown"
  previous=$percent
done
[[ $previous == 97 ]] || fail "the highest percentage was not kept to the end: $shown"
tr '\r' '\n' <<<"$progress" | grep -qE 'Сборка: 97 % · [2-9] с' ||
  fail "the time gone by was not shown while the output stalled: $(tr '\r' '\n' <<<"$progress")"

if (( failures > 0 )); then
  echo "$failures failures" >&2
  exit 1
fi
echo "build steps: all checks passed"
