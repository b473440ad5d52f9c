#!/usr/bin/env bash
# The main window needs a display: a virtual one unless one is there.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
