# shellcheck shell=bash disable=SC2034 # the variables set here are read by the scripts sourcing it
# Shared by bench/panel-*: options, a desktop of the benchmark's own (Xvfb with openbox and a session
# bus), the stand-in service serving the benchmarks' inbox (200 conversations, and a beacon two
# animation frames after its load event), and the subjects started against it:
#   app-show        the app with the panel shown at launch (--show)
#   app-background  the app with the inbox loaded behind the hidden panel (--background)
#   bare            bench/MinimalWebView: a window holding one web view with the app's settings
#   bare+N          the same with the Nth --bare-flags on top
#   chromium        Chromium in app mode, when a chromium binary is installed
#
#   source bench/panel-common.sh
#   bench_begin "$@"; desktop_up; service_up; subject_up bare; wait_ready bare; stop_subject
#
# Every process started here is ended by its id, with the processes under it, when the script exits.
# A missing tool skips the benchmark with the reason and exit status 77.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BUILD_DIR:-build}
app_program="$build/Pelloro.app/Contents/MacOS/Pelloro"
minimal_program=${MINIMAL_WEB_VIEW:-$build/bench/MinimalWebView}
footprint_program="$build/bench/TreeFootprint"
bench_name=$(basename "$0")

skip() {
  echo "$bench_name: SKIPPED: $*" >&2
  echo "$bench_name: SKIPPED: $*"
  exit 77
}

need_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "missing $tool (scripts/deps installs it)"
  done
}

need_programs() {
  for program in "$@"; do
    [ -x "$program" ] || skip "missing $program: cmake --build $build -j3 --target PelloroBundle devservice MinimalWebView TreeFootprint PressKeys"
  done
}

# Options every panel benchmark takes; a script sets the defaults it wants before bench_begin.
runs=${runs:-5} cores='' seconds=${seconds:-60} settle=${settle:-3} presses=${presses:-5} rows=200
bare_flags=() compositor=
usage() {
  cat <<EOF
usage: $bench_name [--runs N] [--cores LIST] [--settle S] [--rows N]${extra_usage:-}
  --runs N      runs of each subject, interleaved (default $runs)
  --cores LIST  pin every process the benchmark starts to these cores (taskset -c LIST, e.g. 0,1)
  --settle S    seconds a subject settles before it is measured (default $settle)
  --rows N      conversations in the inbox page (default $rows)
  --compositor  a compositing manager (xcompmgr) on the desktop, as most desktops have: the panel
                then takes its shadow and fades
  --bare-flags F  one more bare window, with MinimalWebView's flags F on top of the app's settings,
                e.g. "--cache=viewer" (may be given more than once)
EOF
}

# Reads the options, pins the benchmark (and so all it starts) to --cores, and prepares its work
# directory and clean-up. Prints the machine's cores and load.
bench_begin() {
  local all=("$@")
  while [ $# -gt 0 ]; do
    case $1 in
      --runs) runs=${2:?$1 takes a value}; shift 2 ;;
      --cores) cores=${2:?$1 takes a value}; shift 2 ;;
      --seconds) seconds=${2:?$1 takes a value}; shift 2 ;;
      --settle) settle=${2:?$1 takes a value}; shift 2 ;;
      --presses) presses=${2:?$1 takes a value}; shift 2 ;;
      --rows) rows=${2:?$1 takes a value}; shift 2 ;;
      --compositor) compositor=xcompmgr; shift ;;
      --bare-flags) bare_flags+=("${2:?$1 takes a value}"); shift 2 ;;
      -h | --help) usage; exit 0 ;;
      *) usage >&2; exit 2 ;;
    esac
  done
  for value in "$runs" "$seconds" "$presses" "$rows"; do
    [[ $value =~ ^[1-9][0-9]*$ ]] || { echo "$bench_name: not a positive whole number: $value" >&2; exit 2; }
  done
  [[ $settle =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "$bench_name: not a number of seconds: $settle" >&2; exit 2; }
  if [ -n "$cores" ] && [ "${PELLORO_BENCH_PINNED:-}" != "$cores" ]; then
    need_tools taskset
    PELLORO_BENCH_PINNED=$cores exec taskset -c "$cores" "$script" "${all[@]}"
  fi
  need_tools Xvfb openbox dbus-launch xprop xmessage ${compositor}
  need_programs "$app_program" "$build/devservice"
  work=$(mktemp -d)
  pids=()
  trap cleanup EXIT
  machine_line start
}

machine_line() {
  echo "$bench_name: machine at $1: $(nproc --all) cores, this benchmark on $(nproc)${cores:+ (--cores $cores)}," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)${compositor:+, with a compositor}"
}

# The ids of PID and all its descendants.
tree() {
  local pid=$1
  [ -d /proc/"$pid" ] || return 0
  echo "$pid"
  local child
  # shellcheck disable=SC2013 # the file holds ids separated by spaces
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree "$child"; done
}

# A process's start time (clock ticks after boot): with its id it names the process, which the id alone
# does not once the process has gone and the id is reused.
started_at() { awk '{sub(/.*\) /, ""); print $20}' /proc/"$1"/stat 2>/dev/null || true; }

# Whether PID is running (there, and not a zombie).
alive() {
  local state
  state=$(awk '{sub(/.*\) /, ""); print $1}' /proc/"$1"/stat 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}

# The ids of those of MEMBERS ("PID:START") still running as the same processes.
still_running() {
  local member p
  for member in "$@"; do
    p=${member%%:*}
    if [ "$(started_at "$p")" = "${member#*:}" ] && alive "$p"; then echo "$p"; fi
  done
}

# Ends PID and every process under it: TERM to PID, whose tree mostly ends with it; then to what is left
# of the tree (as it was before) after 5 s, TERM, and after 5 s more, KILL.
stop_tree() {
  local pid=$1 members=() p left=''
  for p in $(tree "$pid"); do members+=("$p:$(started_at "$p")"); done
  kill "$pid" 2>/dev/null || true
  for signal in TERM KILL; do
    for _ in $(seq 250); do
      left=$(still_running "${members[@]}")
      [ -n "$left" ] || break
      sleep 0.02
    done
    [ -n "$left" ] || break
    # shellcheck disable=SC2086 # one id a word
    kill -s "$signal" $left 2>/dev/null || true
  done
  wait "$pid" 2>/dev/null || true
  local kept=()
  for p in "${pids[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}

cleanup() {
  set +e
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_tree "${pids[i]}"; done
  rm -rf "$work"
}

# Starts what follows in the background, its output in $work/NAME.log; its id in $last_pid and the
# time (Unix ms) just before its exec in $started_ms.
start_logged() {
  local name=$1
  shift
  log="$work/$name.log"
  : > "$log"
  # The clock read by bash itself: a program started to read it (date) would put its own exit, several ms
  # on a busy machine, into every figure timed from here.
  local us=${EPOCHREALTIME/[.,]/}
  started_ms=$((us / 1000))
  "$@" > "$log" 2>&1 &
  last_pid=$!
  pids+=("$last_pid")
}

# Sleeps 10 ms in bash itself: the subjects share the benchmark's cores with its polling, and a sleep or
# grep forked every 10 ms took a quarter of those cores while a press was being measured.
nap() {
  [ -n "${nap_fd:-}" ] || exec {nap_fd}<> <(:)
  read -r -t 0.01 -u "$nap_fd" _ || true
}

# How many of FILE's lines hold TEXT, or begin with it when TEXT starts with ^, in $lines_found; read by
# bash itself, unforked.
count_lines() {
  local file=$1 text=$2 line
  lines_found=0
  [ -f "$file" ] || return 0
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $text == ^* ]]; then [[ $line == "${text#^}"* ]] && lines_found=$((lines_found + 1))
    else [[ $line == *"$text"* ]] && lines_found=$((lines_found + 1)); fi
  done < "$file"
  return 0
}

# Waits (polling every 10 ms, at most 60 s) until FILE holds PATTERN (as count_lines reads it) at least
# COUNT times.
wait_file() {
  local file=$1 pattern=$2 count=${3:-1} tries
  for ((tries = 0; tries < 6000; tries++)); do
    count_lines "$file" "$pattern"
    ((lines_found >= count)) && return 0
    nap
  done
  echo "$bench_name: timed out waiting for '$pattern' x$count in $file" >&2
  tail -20 "$file" >&2
  return 1
}
wait_log() { wait_file "$log" "$@"; }

desktop_up() {
  exec 5> "$work/display"
  Xvfb -displayfd 5 -nolisten tcp -screen 0 1600x1000x24 >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 500); do [ -s "$work/display" ] && break; sleep 0.01; done
  exec 5>&-
  DISPLAY=":$(head -1 "$work/display")"
  export DISPLAY
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 500); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.01; done
  # A desktop's window manager has managed windows long before the app's; the first window openbox
  # manages costs it some 30 ms of loading (its locale's input tables), which one window mapped and
  # closed here takes off the first subject's first window.
  xmessage -name pelloro-bench-warm-up warm-up >/dev/null 2>&1 &
  local warm=$!
  for _ in $(seq 500); do xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 0x && break; sleep 0.01; done
  kill "$warm" 2>/dev/null || true
  wait "$warm" 2>/dev/null || true
  if [ -n "$compositor" ]; then
    xcompmgr -c >/dev/null 2>&1 &
    pids+=($!)
    # It takes the screen's compositing selection within a few milliseconds of starting.
    sleep 0.5
  fi
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_USE_PORTAL=0 G_MESSAGES_DEBUG=com.pelloro.mac
}

# Starts bench/PressKeys, which presses chords for `press`.
keys_up() {
  need_programs "$build/bench/PressKeys"
  coproc KEYS { "$build/bench/PressKeys"; }
  pids+=("$KEYS_PID")
}

# Presses CHORD (e.g. ctrl+super+m); the Unix time (ms, with fractions) just before its last key went
# down in $pressed_ms.
press() {
  local reply
  echo "$1" >&"${KEYS[1]}"
  read -r reply <&"${KEYS[0]}"
  pressed_ms=${reply#pressed }
}

# The stand-in with the benchmarks' inbox; it prints "painted MS" for each page painted.
service_up() {
  service_log="$work/service.log"
  "$build/devservice" --bench-rows "$rows" > "$service_log" 2>&1 &
  pids+=($!)
  wait_file "$service_log" '^listening on '
  export PELLORO_BASE
  PELLORO_BASE=$(sed -n 's/^listening on //p' "$service_log" | head -1)
  export PELLORO_DOWNLOAD_HOST=$PELLORO_BASE
}

painted_count() { count_lines "$service_log" '^painted '; echo "$lines_found"; }

# The installed Chromium's path; false when there is none.
chromium_program() { command -v chromium || command -v chromium-browser || command -v google-chrome; }

# Chromium's command for app mode on the inbox with a fresh profile in DIR, in the array
# `chromium_command`; false when no Chromium is installed. As root Chromium only starts without its
# sandbox.
chromium_app() {
  local program
  program=$(chromium_program) || return 1
  chromium_command=("$program" --app="$PELLORO_BASE/inbox" --user-data-dir="$1" --no-first-run
    --no-default-browser-check)
  if [ "$(id -u)" = 0 ]; then chromium_command+=(--no-sandbox); fi
}

# The subjects this machine can run, of those named; says which it skips and why.
available_subjects() {
  for subject in "$@"; do
    case $subject in
      bare)
        if [ -x "$minimal_program" ]; then
          echo bare
          for ((i = 1; i <= ${#bare_flags[@]}; i++)); do echo "bare+$i"; done
        else
          echo "$bench_name: bare window skipped: missing $minimal_program (build MinimalWebView)" >&2; fi ;;
      chromium)
        # Asked before the service is up: only whether Chromium is installed.
        if chromium_program >/dev/null; then echo chromium; else
          echo "$bench_name: Chromium skipped: no chromium binary installed" >&2; fi ;;
      *) echo "$subject" ;;
    esac
  done
}

# SUBJECTS in the order run RUN takes them: each run starts one further along, so that no subject always
# comes first (after the benchmark's start, or after one that left the machine busy).
run_order() {
  local run=$1
  shift
  local count=$#
  for ((i = 0; i < count; i++)); do
    local at=$(((run + i) % count + 1))
    echo "${!at}"
  done
}

subject_title() {
  case $1 in
    app-show) echo "app, panel shown" ;;
    app-background) echo "app, panel hidden" ;;
    app-shown-hidden) echo "app, shown then hidden" ;;
    bare) echo "bare window" ;;
    bare+*) echo "bare window ${bare_flags[${1#bare+} - 1]}" ;;
    chromium) echo "Chromium --app" ;;
  esac
}

# Starts SUBJECT (see the top); its id in $subject_pid, its log in $log, the time before its exec in
# $started_ms, and the service's painted count before it in $painted_before.
subject_up() {
  local subject=$1 run=${2:-0}
  painted_before=$(painted_count)
  case $subject in
    app-show) start_logged "$subject-$run" "$app_program" --show ;;
    app-background | app-shown-hidden) start_logged "$subject-$run" "$app_program" --background ;;
    bare) start_logged "$subject-$run" "$minimal_program" "$PELLORO_BASE/inbox" --app-settings ;;
    bare+*)
      local flags
      read -r -a flags <<< "${bare_flags[${subject#bare+} - 1]}"
      start_logged "$subject-$run" "$minimal_program" "$PELLORO_BASE/inbox" --app-settings "${flags[@]}" ;;
    chromium)
      chromium_app "$work/chromium-$run"
      start_logged "$subject-$run" "${chromium_command[@]}" ;;
  esac
  subject_pid=$last_pid
}

# Waits until the subject's page has sent its beacon (its first frame with the inbox painted); the
# stand-in's time for it (Unix ms) in $painted_ms.
wait_painted() {
  wait_file "$service_log" '^painted ' $((painted_before + 1))
  painted_ms=$(grep '^painted ' "$service_log" | sed -n "$((painted_before + 1))p" | cut -d' ' -f2)
}

# Waits until SUBJECT is ready to be measured: its inbox painted, or for the hidden panel, loaded.
wait_ready() {
  case $1 in
    app-background | app-shown-hidden) wait_log 'web: first load in' ;;
    *) wait_painted ;;
  esac
}

stop_subject() { stop_tree "$subject_pid"; }

# The Unix time (ms) the app's log line matching PATTERN was written, the COUNT-th such line.
log_ms() {
  local pattern=$1 count=${2:-1} stamp
  stamp=$(grep -- "$pattern" "$log" | sed -n "${count}p" | grep -o '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9]' | head -1)
  [ -n "$stamp" ] || { echo "$bench_name: no time on the log line '$pattern'" >&2; return 1; }
  # The line carries the local time of day; the day is today's (a run across midnight is off by one).
  echo $(( $(date -d "$(date +%F) ${stamp%.*}" +%s) * 1000 + 10#${stamp#*.} ))
}

# Median of the numbers on stdin, "-" when there are none.
median() {
  sort -g | awk '{v[NR] = $1} END {
    if (NR == 0) { print "-"; exit }
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Median of the numbers on stdin with their count and range, e.g. "212 (n=5, 198..240)".
summary() {
  sort -g | awk '{v[NR] = $1} END {
    if (NR == 0) { print "no samples"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%g (n=%d, %g..%g)\n", m, NR, v[1], v[NR] }'
}
