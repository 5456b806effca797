#!/usr/bin/env bash
# Installs what the program needs, builds it, and starts it.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
cd "$VEXA3_ROOT"

vexa3_install_packages scripts/packages.txt
vexa3_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ -f scripts/demo.sh ]; then
  source scripts/demo.sh
  vexa3_demo_run build "$@"
else
  vexa3_log "built; the program does not open a window yet"
  ./build/app/vexa3 "$@"
fi
