# Sourced by the scripts that need a private X server.
#
# start_xvfb SCREEN   starts Xvfb with one screen of SCREEN (for example
#                     1920x1080x24) on a display it picks itself, waits until it
#                     accepts clients, exports DISPLAY and sets XVFB_PID. The
#                     caller stops it (kill "$XVFB_PID"). Returns 1 when the
#                     server does not come up within 10 s.
start_xvfb() {
  local numfile
  numfile=$(mktemp)
  # -displayfd: the server writes its display number when it is ready;
  # -noreset: it keeps the picture on its screen when a client leaves.
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$numfile" 2>/dev/null &
  XVFB_PID=$!
  for _ in $(seq 200); do [ -s "$numfile" ] && break; sleep 0.05; done
  if [ ! -s "$numfile" ]; then
    rm -f "$numfile"
    echo "Xvfb did not start" >&2
    return 1
  fi
  DISPLAY=:$(head -n1 "$numfile")
  export DISPLAY
  rm -f "$numfile"
}
