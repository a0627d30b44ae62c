#!/usr/bin/env bash
# Starts the app from a build folder (see README, "Set-up" and "Demo"). Builds nothing.
#
#   run-app.sh [--demo] <build dir> [app arguments...]
#
# With KAVELORA_SERVICE_ORIGIN set the app talks to that service. Without it (or with --demo)
# it talks to the built-in demo service, started here on a free loopback port, with its data in
# a folder of its own and the key-file secure store. Against a real service the desktop keyring
# keeps the key; where none answers this script chooses the key-file store and says so (the app
# itself never falls back silently). Without a display the window runs on a virtual one (Xvfb)
# and a picture of its first screen goes to <build dir>/first-screen.png. Everything started
# here is stopped when the app exits, however it exits; Ctrl+C ends the run quietly.
set -euo pipefail

say() { echo "run: $*"; }
fail() {
  echo "run: $*" >&2
  exit 1
}

demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi
build="${1:-build}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
app="$build/src/kavelora"
service="$build/tests/kavelora_demo_service"
[ -n "${KAVELORA_SERVICE_ORIGIN:-}" ] || demo=1
[ -x "$app" ] || fail "$app is missing; run 'make run'"
[ "$demo" -eq 0 ] || [ -x "$service" ] || fail "$service is missing; run 'make run'"

# Everything this run starts, stopped in reverse order, and its private folder (0700). The
# service and Xvfb run in sessions of their own: Ctrl+C in the terminal would end Xvfb under
# the running app; they are stopped here, after the app.
started=()
run_dir="$(mktemp -d "${TMPDIR:-/tmp}/kavelora-run.XXXXXX")"
# shellcheck disable=SC2317 # run by the EXIT trap
stop_all() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null || true
    wait "${started[i]}" 2>/dev/null || true
  done
  rm -rf "$run_dir"
}
trap stop_all EXIT
# Ctrl+C is how a run is ended: no error status, so make prints nothing either.
trap 'exit 0' INT
trap 'exit 143' TERM

# Waits until the first line matching `pattern` appears in `file` while `pid` runs; prints the
# part of the line after the pattern.
wait_for_line() {
  local file="$1" pattern="$2" pid="$3" line
  for _ in $(seq 1 200); do
    line="$(sed -n "s/^$pattern//p" "$file" 2>/dev/null | head -n 1 || true)"
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

start_demo_service() {
  local data log pid origin
  if [ -n "${KAVELORA_DEMO_DIR:-}" ]; then
    data="$KAVELORA_DEMO_DIR"
    mkdir -p "$data"
  else
    data="$run_dir/demo"
    mkdir "$data"
  fi
  log="$data/service.log"
  setsid "$service" --port "${KAVELORA_DEMO_PORT:-0}" >"$log" 2>&1 &
  pid=$!
  started+=("$pid")
  origin="$(wait_for_line "$log" "listening on " "$pid")" || {
    cat "$log" >&2
    fail "the demo service did not start"
  }
  local where="data in $data"
  [ -n "${KAVELORA_DEMO_DIR:-}" ] || where="data in a folder removed at exit"
  if [ -n "${KAVELORA_SERVICE_ORIGIN:-}" ]; then
    say "the built-in demo service at $origin ($where)"
  else
    say "no KAVELORA_SERVICE_ORIGIN set: the built-in demo service at $origin ($where)"
  fi
  say "demo accounts (e-mail, password, role):"
  sed -n 's/^demo account: /       /p' "$log"
  export KAVELORA_SERVICE_ORIGIN="$origin"
  export KAVELORA_DATA_DIR="$data/data"
  export KAVELORA_CACHE_DIR="$data/cache"
  # Throwaway data: its key need not go into the desktop keyring.
  export KAVELORA_SECURE_STORE="${KAVELORA_SECURE_STORE:-keyfile}"
  # No camera here: the staff account's device and a few offline punches come seeded.
  bash "$root/scripts/demo-seed.sh" "$build"
}

# Whether a Secret Service answers on the session bus, asked as the app asks: the name has an
# owner, or the bus can start one.
keyring_answers() {
  command -v dbus-send >/dev/null || return 1
  local ask=(timeout 5 dbus-send --session --print-reply --reply-timeout=3000
    --dest=org.freedesktop.DBus /org/freedesktop/DBus)
  "${ask[@]}" org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true' && return 0
  "${ask[@]}" org.freedesktop.DBus.ListActivatableNames 2>/dev/null |
    grep -q '"org.freedesktop.secrets"'
}

start_virtual_display() {
  local auth="$run_dir/Xauthority" number_file="$run_dir/display" pid number
  # One cookie for any display number (family "wild", no address, no number): the number is
  # known only once Xvfb has picked a free one and written it to fd 3.
  {
    printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'
    head -c 16 /dev/urandom
  } >"$auth"
  : >"$number_file"
  setsid Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -screen 0 1600x1000x24 \
    3>"$number_file" >"$run_dir/xvfb.log" 2>&1 &
  pid=$!
  started+=("$pid")
  number="$(wait_for_line "$number_file" "" "$pid")" || {
    cat "$run_dir/xvfb.log" >&2
    fail "the virtual display (Xvfb) did not start"
  }
  export DISPLAY=":$number" XAUTHORITY="$auth"
  export KAVELORA_SCREENSHOT="${KAVELORA_SCREENSHOT:-$build/first-screen.png}"
  rm -f "$KAVELORA_SCREENSHOT"
  say "no display: the window runs on a virtual display (Xvfb $DISPLAY); its first screen goes to $KAVELORA_SCREENSHOT"
}

if [ "$demo" -eq 1 ]; then
  start_demo_service
elif [ -z "${KAVELORA_SECURE_STORE:-}" ] && ! keyring_answers; then
  export KAVELORA_SECURE_STORE=keyfile
  say "no desktop keyring answered: using the key-file secure store (KAVELORA_SECURE_STORE=keyfile)"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  command -v Xvfb >/dev/null || fail "no display and no Xvfb; run 'make run' to install it"
  start_virtual_display
fi

# In the background, so a signal to this script is handled at once, not after the app exits.
"$app" "$@" &
app_pid=$!
started+=("$app_pid")
status=0
wait "$app_pid" || status=$?
exit "$status"
