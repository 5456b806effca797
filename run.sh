#!/usr/bin/env bash
# Installs what the program needs, builds it, and starts it.
#   ./run.sh [--reset] [program arguments...]
# --reset brings the demo back to its first state before it starts: the demo database
# (build/pg-demo) and the data folder (build/demo-data/, or VEXA3_DATA_DIR) are made anew.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
cd "$VEXA3_ROOT"

reset=
if [ "${1:-}" = --reset ]; then
  reset=1
  shift
fi

# The program is a window on a graphical display: without one it could only fail once
# everything is installed and built. Said at once instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: the demo needs a graphical display, and this session has none (DISPLAY is not set)." >&2
  echo "run.sh: start it in a desktop session, over 'ssh -X', or under a virtual one: xvfb-run -a ./run.sh" >&2
  exit 1
fi

export VEXA3_DATA_DIR=${VEXA3_DATA_DIR:-$VEXA3_ROOT/build/demo-data/}
source scripts/demo.sh
if [ -n "$reset" ]; then
  vexa3_demo_reset build/pg-demo "$VEXA3_DATA_DIR"
fi

vexa3_install_packages scripts/packages.txt
VEXA3_TARGETS="vexa3 vexa3-ctlsim vexa3-termsim" vexa3_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The demo's own database server; its data stay in build/pg-demo between runs.
source scripts/pg.sh
vexa3_pg_start build/pg-demo keep
sim_pid=
vexa3_demo_stop() {
  local status=$?
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true; fi
  vexa3_pg_stop || true
  exit $status
}
trap vexa3_demo_stop EXIT
vexa3_demo_drop_test_env
vexa3_demo_point_settings build "${VEXA3_DATA_DIR%/}/Vexa.ini"
# The simulator reads the same file, so the warehouse is in it before the simulator starts.
vexa3_demo_prepare "${VEXA3_DATA_DIR%/}/Vexa.ini"
vexa3_demo_reports "$VEXA3_DATA_DIR"

# The controller simulator stands in for the machinery (loopback addresses only);
# VEXA3_SIM_SPEED runs its time faster (2, 5) or slower (0.5) than the clock.
vexa3_log "starting the controller simulator at speed ${VEXA3_SIM_SPEED:-1} (log: build/ctlsim.log)"
./build/tools/ctlsim/vexa3-ctlsim --ini "${VEXA3_DATA_DIR%/}/Vexa.ini" --speed "${VEXA3_SIM_SPEED:-1}" \
  >build/ctlsim.log 2>&1 &
sim_pid=$!

vexa3_demo_run build "$@"
