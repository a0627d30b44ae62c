#!/usr/bin/env bash
# Seeds the demo data folder for offline attendance (see README, "Demo"): this build has no
# camera, so the staff account's approved device and a few signed punches are written before
# the app starts. Run after the demo service has started and its KAVELORA_SERVICE_ORIGIN,
# KAVELORA_DATA_DIR and KAVELORA_SECURE_STORE are exported. A failure is reported and the demo
# goes on without the punches.
#
#   demo-seed.sh <build dir>
seed="${1:-build}/tests/kavelora_demo_seed"
if [ -x "$seed" ]; then
  "$seed" || echo "demo: the offline punches could not be seeded" >&2
else
  echo "demo: $seed is missing; no offline punches" >&2
fi
exit 0
