#!/usr/bin/env bash
# The Debian package as a user gets it: built from this build folder, it
# must satisfy lintian, appstreamcli and desktop-file-validate without a
# word, carry manual pages that show the exit statuses, stripped programs,
# and a bash completion that lists velt-cli's commands.
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
deb=$(ls "$work"/out/velt-monitor_*.deb)

# Errors and warnings fail; an override in the package must say why.
report=$(lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1) || { echo "$report" >&2; fail "lintian"; }
if grep -E '^(E|W):' <<<"$report" >&2; then fail "lintian reports the lines above"; fi

dpkg-deb -x "$deb" "$work/root"
root="$work/root"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "appstreamcli"; }
report=$(desktop-file-validate "$root/usr/share/applications/velt-monitor.desktop" 2>&1) || true
[[ -z "$report" ]] || { echo "$report" >&2; fail "desktop-file-validate"; }

for program in velt-monitor velt-cli velt-meter-sim velt-web; do
  page="$root/usr/share/man/man1/$program.1.gz"
  [[ -f "$page" ]] || fail "no manual page for $program"
  text=$(MANWIDTH=100 man -l "$page" 2>/dev/null) || fail "man cannot show $page"
  grep -q "EXIT STATUS" <<<"$text" || fail "$program(1) lacks the exit statuses"
  file "$root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
text=$(MANWIDTH=100 man -l "$root/usr/share/man/man1/velt-cli.1.gz" 2>/dev/null)
grep -q "archive prune не может связаться с сервером" <<<"$text" || fail "velt-cli(1) lacks status 6"
grep -q "Архив" <<<"$text" || fail "velt-cli(1) lost its Russian texts"
[[ -f "$root/usr/share/doc/velt-monitor/changelog.gz" ]] || fail "no changelog.gz"

completion="$root/usr/share/bash-completion/completions/velt-cli"
[[ -f "$completion" ]] || fail "no bash completion"
offered=$(bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1"
  COMP_LINE="velt-cli "; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(velt-cli ""); COMP_CWORD=1
  _velt_cli; echo "${COMPREPLY[*]}"' _ "$completion")
[[ "$offered" == "identify read memory set-clock monitor download archive survey" ]] || fail "completion offers \"$offered\""
echo "package: $(basename "$deb") passes lintian, appstreamcli and desktop-file-validate"
