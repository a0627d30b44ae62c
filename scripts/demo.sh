#!/usr/bin/env bash
# Runs the app against the built-in demo service whatever KAVELORA_SERVICE_ORIGIN says (see
# README, "Demo"). Builds nothing: `make demo` has already built. One launcher starts the
# service, the app and, without a display, the virtual one: scripts/run-app.sh.
#
#   demo.sh <build dir> [app arguments...]
exec bash "$(dirname "$0")/run-app.sh" --demo "$@"
