# shellcheck shell=bash
# Shared by the scripts (sourced, not run): installing what is missing, the offline sandbox on a
# free loopback port, a virtual X display, and clean-up when the script ends. Messages go to
# stderr, headed with the script's name, so that a script's stdout stays its own.

say() { echo "${0##*/}: $*" >&2; }

# as_root COMMAND...: the command as root; through sudo unless the script already runs as root.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# need_packages PACKAGE...: installs those of the Debian packages that are not installed yet
# (without the packages they only recommend); returns at once when every one is there.
need_packages() {
  local package missing=()
  for package in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] ||
      missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  say "installing ${missing[*]}"
  as_root apt-get update -qq >&2
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >&2
}

# on_exit COMMAND: runs the command (through eval) when the script ends, however it ends; the
# commands run last added first, and the script keeps its exit status. Ctrl-C and SIGTERM end the
# script, so that they run then too.
quillark_exit_commands=()
on_exit() {
  quillark_exit_commands+=("$1")
  trap quillark_run_exit_commands EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
quillark_run_exit_commands() {
  local i
  for ((i = ${#quillark_exit_commands[@]} - 1; i >= 0; i--)); do
    eval "${quillark_exit_commands[i]}" || true
  done
}

# stop_process PID: ends a process this script started and waits until it has ended.
stop_process() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# start_sandbox PROGRAM PORT [OPTION...]: starts the offline sandbox PROGRAM on 127.0.0.1, PORT 0
# meaning a free port, with the given options (--latency-ms, --request-log ...), and waits for its
# first line, "quillark-sandbox listening on http://127.0.0.1:<port>" ("https://" with --tls),
# which it prints once it accepts connections. Sets sandbox_pid and sandbox_port; the sandbox is stopped when the script
# ends. Fails with the sandbox's error text when it ends first, or does not listen within 60 s.
start_sandbox() {
  local program="$1" port="$2" dir fd line=""
  shift 2
  dir="$(mktemp -d)"
  mkfifo "$dir/out"
  "$program" --bind 127.0.0.1 --port "$port" "$@" >"$dir/out" 2>"$dir/err" &
  sandbox_pid=$!
  on_exit "stop_process $sandbox_pid; rm -rf '$dir'"
  exec {fd}<"$dir/out"
  read -r -t 60 line <&"$fd" || true
  if [[ "$line" != *"listening on http://127.0.0.1:"* && "$line" != *"listening on https://127.0.0.1:"* ]]; then
    exec {fd}<&-
    say "the sandbox did not start: $(cat "$dir/err")"
    return 1
  fi
  # The rest of its output is read and dropped: the sandbox never waits on a full pipe.
  cat <&"$fd" >/dev/null &
  exec {fd}<&-
  sandbox_port="${line##*:}"
  sandbox_port="${sandbox_port%%[^0-9]*}"
}

# start_xvfb [WIDTHxHEIGHTxDEPTH]: starts a virtual X server (Xvfb) on a free display and waits
# until it accepts clients: Xvfb names the display it took once it is ready. Sets xvfb_pid and
# xvfb_display (":<number>"); the server is stopped when the script ends.
start_xvfb() {
  local screen="${1:-1280x1024x24}" dir number=""
  dir="$(mktemp -d)"
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >/dev/null 2>"$dir/err" &
  xvfb_pid=$!
  on_exit "stop_process $xvfb_pid; rm -rf '$dir'"
  read -r -t 60 number <"$dir/display" || true
  if [[ ! "$number" =~ ^[0-9]+$ ]]; then
    say "Xvfb did not start: $(cat "$dir/err")"
    return 1
  fi
  xvfb_display=":$number"
}
