#!/usr/bin/env bash
# Runs the app against the local demo service (see README, "Demo"). Builds nothing: `make demo`
# has already built. The service is stopped when the app exits, however it exits.
set -euo pipefail
build="${1:-build}"
root="$(cd "$(dirname "$0")/.." && pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
service="$build/tests/kavelora_demo_service"
app="$build/src/kavelora"
for binary in "$service" "$app"; do
  [ -x "$binary" ] || { echo "demo: $binary is missing; run 'make demo'" >&2; exit 1; }
done

demo_dir="${KAVELORA_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/kavelora-demo.XXXXXX")}"
mkdir -p "$demo_dir"
log="$demo_dir/service.log"
"$service" --port "${KAVELORA_DEMO_PORT:-0}" >"$log" 2>&1 &
service_pid=$!
stop_service() { kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; }
trap stop_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

origin=""
for _ in $(seq 1 100); do
  origin="$(sed -n 's/^listening on //p' "$log" | head -n 1)"
  [ -n "$origin" ] && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$origin" ] || { echo "demo: the service did not start" >&2; exit 1; }
echo "demo: service at $origin, data in $demo_dir"

export KAVELORA_SERVICE_ORIGIN="$origin"
export KAVELORA_DATA_DIR="$demo_dir/data"
export KAVELORA_CACHE_DIR="$demo_dir/cache"
export KAVELORA_SECURE_STORE=keyfile
bash "$root/scripts/demo-seed.sh" "$build"
status=0
bash "$root/scripts/run-app.sh" "$app" "$@" || status=$?
exit "$status"
