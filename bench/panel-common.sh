# Shared by bench/panel-*: a desktop of the benchmark's own (Xvfb with openbox and a session bus), the
# stand-in service, and the app started against it in a fresh home, its log in $log.
#
#   source bench/panel-common.sh; desktop_up; app_up; wait_log 'app: launched' 1
#
# Everything started here is ended (by its id) when the script exits.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build}
app_program="$build/Pelloro.app/Contents/MacOS/Pelloro"
for tool in Xvfb openbox xdotool dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/deps installs it)" >&2; exit 2; }
done
[ -x "$app_program" ] || { echo "missing $app_program: build first" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits (polling every 10 ms, at most 30 s) until the log holds PATTERN at least COUNT times.
wait_log() {
  local pattern=$1 count=${2:-1}
  for _ in $(seq 3000); do
    (( $(grep -c -- "$pattern" "$log" || true) >= count )) && return 0
    sleep 0.01
  done
  echo "timed out waiting for '$pattern' x$count" >&2
  tail -20 "$log" >&2
  return 1
}

now_ms() { date +%s%3N; }

desktop_up() {
  exec 5> "$work/display"
  Xvfb -displayfd 5 -nolisten tcp -screen 0 1600x1000x24 >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 500); do [ -s "$work/display" ] && break; sleep 0.01; done
  export DISPLAY=":$(head -1 "$work/display")"
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 500); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.01; done
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_USE_PORTAL=0 G_MESSAGES_DEBUG=com.pelloro.mac
}

service_up() {
  "$build/devservice" > "$work/service" 2>&1 &
  pids+=($!)
  for _ in $(seq 500); do grep -q '^listening on ' "$work/service" && break; sleep 0.01; done
  export PELLORO_BASE=$(sed -n 's/^listening on //p' "$work/service" | head -1)
  export PELLORO_DOWNLOAD_HOST=$PELLORO_BASE
}

# Starts the app; its exec time (ms) in $started_ms, its id in $app_pid.
app_up() {
  log="$work/app.log"
  : > "$log"
  started_ms=$(now_ms)
  "$app_program" --background "$@" > "$log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
}

# The ids of PID and all its descendants.
tree() {
  local pid=$1
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree "$child"; done
}

# The sum over PID's process tree of the number AWK prints from each process's /proc/PID/FILE (none
# where the process has gone).
tree_sum() {
  local pid=$1 file=$2 program=$3 total=0
  for p in $(tree "$pid"); do
    local value
    value=$(awk "$program" /proc/"$p"/"$file" 2>/dev/null || echo 0)
    total=$((total + ${value:-0}))
  done
  echo "$total"
}

# CPU time (clock ticks) of PID's process tree.
cpu_ticks() { tree_sum "$1" stat '{print $14 + $15}'; }

# Median and 95th percentile of the numbers on stdin.
stats() {
  sort -n | awk '{v[NR] = $1} END {
    if (NR == 0) { print "no samples"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    i = int(0.95 * NR + 0.999); if (i < 1) i = 1; if (i > NR) i = NR
    printf "median %s, p95 %s (%d samples)\n", m, v[i], NR }'
}

# Chromium's command for app mode on the stand-in's inbox with a fresh profile in DIR, in the array
# `chromium_command`; false when no Chromium is installed. As root Chromium only starts without its
# sandbox.
chromium_app() {
  local program
  program=$(command -v chromium || command -v chromium-browser || command -v google-chrome || true)
  [ -n "$program" ] || return 1
  chromium_command=("$program" --app="$PELLORO_BASE/inbox" --user-data-dir="$1" --no-first-run)
  if [ "$(id -u)" = 0 ]; then chromium_command+=(--no-sandbox); fi
}
