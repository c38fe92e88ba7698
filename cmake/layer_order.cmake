# The program's layers, from the ground up: a folder's code may include its
# own headers and those of the folders listed before it, never those of a
# folder after it nor of one beside it. Folders on one line stand side by
# side, separated by a comma (the windows and the web pages know nothing
# of each other). tests/ and bench/ may include anything.
set(VELT_LAYER_ORDER
  "text"       # plural rules, messages kept off the terminal, the user's files
  "link"       # the serial line, the meter's bytes and dialogues
  "measure"    # the reading, its indices, the norms and the one judgement
  "logger"     # the logger download, the clock, the memory cells
  "publish"    # MQTT, Prometheus metrics, alarms
  "archive"    # the station's and the central archive
  "reports"    # protocols: workbook, PDF, CSV, summary and assessment
  "ui,web"     # the windows; velt-web's server and pages
  "tools"      # the simulator, velt-cli, velt-web's command
  "app"        # the program's entry
)
