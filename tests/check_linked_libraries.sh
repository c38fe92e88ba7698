#!/usr/bin/env bash
# What each program asks the dynamic linker for (its DT_NEEDED entries):
# velt-cli and the station it runs carry no widgets, no sound and no
# printing; velt-web no window; the simulator only the core and the serial
# port. The window program is read too, to show that the reading finds a
# widget library where there is one.
#   check_linked_libraries.sh VELT_MONITOR VELT_CLI VELT_WEB VELT_METER_SIM
set -euo pipefail
monitor=$1 cli=$2 web=$3 sim=$4

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

failed=0
refuse() {
  local program=$1 pattern=$2 found
  found=$(needed "$program" | grep -E "$pattern" || true)
  if [[ -n $found ]]; then
    echo "$(basename "$program") links what it must not: $(echo "$found" | tr '\n' ' ')" >&2
    failed=1
  fi
}

if ! needed "$monitor" | grep -q '^libQt6Widgets\.'; then
  echo "velt-monitor lists no libQt6Widgets: the DT_NEEDED entries were not read" >&2
  needed "$monitor" >&2
  exit 1
fi
window='^lib(Qt6Widgets|Qt6Multimedia|Qt6PrintSupport|QCustomPlot[A-Za-z0-9]*)\.'
refuse "$cli" "$window"
refuse "$web" "$window"
refuse "$sim" "$window|^libQt6(Gui|Sql|Network|HttpServer)\.|^lib(xlsxwriter|pq|sqlite3|mosquitto)\."
exit $failed
