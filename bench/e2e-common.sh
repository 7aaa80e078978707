# shellcheck shell=bash disable=SC2154  # work, set by the script that sources this file
# Shared by the e2e benches (sourced, not run): a sandbox with a request log and added latency,
# over http or https, a list of the sandbox's products, a timed run of a command, a curl replay of
# the requests the command made, the connections a command opened, and the figures of both. Needs
# bash, awk, curl and /usr/bin/time (strace to count connections).

. scripts/lib.sh

e2e_check_tools() {
  local program
  for program in "$@" /usr/bin/time; do
    [ -x "$program" ] || { echo "missing $program (scripts/build; scripts/install-deps)" >&2; exit 1; }
  done
  command -v curl >/dev/null || { echo "missing curl (scripts/install-deps)" >&2; exit 1; }
}

# e2e_start_sandbox SANDBOX LATENCY_MS: starts the sandbox on a free port with its request log in
# $work/requests.log (stopped when the script ends); sets port and scheme, writes
# $work/options.ini pointing at it. With E2E_TLS=1 the sandbox serves https (--tls) with its test
# CA in $work/ca.pem, and the options name the gateway and the key list as https://127.0.0.1:PORT
# with that CA as [NET] ca_file; the main-picture addresses in the sandbox's answers are https
# then too. With E2E_DESC_PICTURES=1 the options also download the description pictures
# ([DL_PIC] download=真, GBK like every options file). With E2E_SERVER_BATCH=1 the sandbox's
# threads run as batch tasks (chrt --batch), which the kernel does not let take a core from the
# program the moment a request wakes them, as a server on another machine never could; left out,
# each request's connect and send on the two shared cores can hand the core to the sandbox before
# the program has gone to sleep, which counts as a context switch of the program (or of curl).
# With E2E_KEEP_ALIVE_MAX=N the sandbox answers up to N requests on one kept connection before it
# closes it (--keep-alive-max; its default, 5, caps the reuse of any client's connections).
e2e_start_sandbox() {
  local options=(--latency-ms "$2" --request-log "$work/requests.log")
  if [ -n "${E2E_KEEP_ALIVE_MAX:-}" ]; then options+=(--keep-alive-max "$E2E_KEEP_ALIVE_MAX"); fi
  : >"$work/requests.log"
  if [ "${E2E_TLS:-0}" = 1 ]; then
    scheme=https
    rm -f "$work/ca.pem"
    start_sandbox "$1" 0 "${options[@]}" --tls --ca-out "$work/ca.pem"
  else
    scheme=http
    start_sandbox "$1" 0 "${options[@]}"
  fi
  port="$sandbox_port"
  if [ "${E2E_SERVER_BATCH:-0}" = 1 ]; then chrt --batch --all-tasks --pid 0 "$sandbox_pid"; fi
  {
    if [ "$scheme" = https ]; then
      printf '[ADDRESS]\nconfig_server=https://127.0.0.1:%s\nopen_api_host=https://127.0.0.1:%s\n' \
        "$port" "$port"
      printf '[NET]\nca_file=%s\n' "$work/ca.pem"
    else
      printf '[ADDRESS]\nconfig_server=http://127.0.0.1:%s\nopen_api_host=127.0.0.1:%s\n' \
        "$port" "$port"
    fi
    if [ "${E2E_DESC_PICTURES:-0}" = 1 ]; then printf '[DL_PIC]\ndownload=真\nfall=3\n'; fi
  } | iconv -f UTF-8 -t GBK >"$work/options.ini"
}

# e2e_product_list CLI SANDBOX COUNT OUT: a list file OUT of COUNT products of the sandbox's
# shops 1 to 5 (1,137 in all), those with the lowest offer IDs: the five scanners put the rows in
# an order of their own, which changes from one scan to the next, so the rows are sorted by offer
# ID to make the same list every time. Collected over plain http from a sandbox of its own (no
# latency, no faults), which is stopped again. The list names the products by offer ID, which is
# all a run takes from it, so it serves a run against any other sandbox.
e2e_product_list() {
  local cli="$1" program="$2" count="$3" out="$4" dir shop
  dir="$(mktemp -d)"
  start_sandbox "$program" 0
  printf '[ADDRESS]\nconfig_server=http://127.0.0.1:%s\nopen_api_host=127.0.0.1:%s\n' \
    "$sandbox_port" "$sandbox_port" >"$dir/options.ini"
  for shop in 1 2 3 4 5; do
    "$cli" --options "$dir/options.ini" collect --mode shop \
      --address "http://shop$shop.localhost:$sandbox_port/" --list "$dir/all.txt" >/dev/null
  done
  stop_process "$sandbox_pid"
  LC_ALL=C sort -t'|' -k3,3 -o "$dir/sorted.txt" "$dir/all.txt"
  head -n "$count" "$dir/sorted.txt" >"$out"
  rm -rf "$dir"
}

# The request log starts afresh (the sandbox appends to it, so truncating is safe between runs).
e2e_clear_log() { : >"$work/requests.log"; }

# e2e_requests LOG: the number of requests in a request log.
e2e_requests() { grep -c '^end$' "$1" || true; }

# e2e_curl_config LOG CONFIG [FOLDER]: a curl config that makes the requests of LOG again, each
# with the same method, target and Host header, pictures ("/img/...") over HTTP/1.0 as the program
# sends them. Answers are discarded; with FOLDER, each picture is written to a file of its own in
# FOLDER, as the program writes the pictures it downloads. A request with a body is not replayed
# (none of the program's requests against the sandbox carries one): the function fails instead.
# Over https (the sandbox started with E2E_TLS=1) each request goes to https://127.0.0.1:PORT with
# the sandbox's CA ($work/ca.pem) as --cacert, as the program trusts it.
e2e_curl_config() {
  local cacert=""
  if [ "${scheme:-http}" = https ]; then cacert="$work/ca.pem"; fi
  LC_ALL=C awk -v base="${scheme:-http}://127.0.0.1:$port" -v cacert="$cacert" -v folder="${3:-}" '
    function quoted(text) { gsub(/\\/, "\\\\", text); gsub(/"/, "\\\"", text); return "\"" text "\"" }
    /^request / {
      method = $2
      target = substr($0, length("request ") + length(method) + 2)
      host = ""; body = ""
      next
    }
    /^header / {
      line = substr($0, length("header ") + 1)
      colon = index(line, ":")
      if (tolower(substr(line, 1, colon - 1)) == "host") host = substr(line, colon + 2)
      next
    }
    /^body / { body = substr($0, length("body ") + 1); next }
    /^end$/ {
      if (body != "") { print "request with a body: " method " " target > "/dev/stderr"; exit 1 }
      if (n++) print "next"
      print "url = " quoted(base target)
      if (cacert != "") print "cacert = " quoted(cacert)
      if (host != "") print "header = " quoted("Host: " host)
      if (method == "HEAD") print "head"
      else if (method != "GET") print "request = " quoted(method)
      if (substr(target, 1, 5) == "/img/") print "http1.0"
      print "path-as-is"
      if (folder != "" && substr(target, 1, 5) == "/img/") print "output = " quoted(folder "/" n)
      else print "output = \"/dev/null\""
    }
  ' "$1" >"$2"
}

# e2e_time OUT COMMAND...: runs the command under /usr/bin/time and, where perf may count here,
# `perf stat`; OUT gets "wall cpu rss_kb switches": wall and CPU (user + system, all threads) in
# seconds, peak RSS, and the context switches of all its threads ("-" without perf). With perf, the
# CPU is perf's task-clock of the command alone, so perf's own time is not in it.
e2e_time() {
  local out="$1"
  shift
  if command -v perf >/dev/null && perf stat -x, -e task-clock -o /dev/null true 2>/dev/null; then
    /usr/bin/time -f '%e %U %S %M' -o "$out.raw" \
      perf stat -x, -e task-clock,context-switches -o "$out.perf" -- "$@"
    awk -F, '$3 == "task-clock" { cpu = $1 / 1000 } $3 == "context-switches" { cs = $1 }
      END { printf "%.3f %s\n", cpu, cs }' "$out.perf" >"$out.counted"
    awk 'NR == FNR { cpu = $1; cs = $2; next } { printf "%s %s %s %s\n", $1, cpu, $4, cs }' \
      "$out.counted" "$out.raw" >"$out"
  else
    /usr/bin/time -f '%e %U %S %M' -o "$out.raw" "$@"
    awk '{ printf "%s %.3f %s -\n", $1, $2 + $3, $4 }' "$out.raw" >"$out"
  fi
}

# e2e_replay CONFIG OUT: curl replays the config, five transfers at a time; OUT as for e2e_time.
# curl 7.88 draws its parallel progress meter despite --silent in some cases, so what it writes on
# stderr is shown only when it fails.
e2e_replay() {
  e2e_time "$2" curl --silent --parallel --parallel-max 5 --config "$1" 2>"$2.err" ||
    { cat "$2.err" >&2; return 1; }
}

# e2e_connections OUT COMMAND...: runs the command under `strace -f -e trace=connect` and writes
# to OUT the number of connect() calls it made (all threads) to the sandbox, 127.0.0.1:$port: the
# TCP connections it opened. Over https each of them carries one TLS handshake (no connection to
# the sandbox fails, and nothing renegotiates), so this counts the handshakes. strace slows the
# command down: the timed rounds run without it.
e2e_connections() {
  local out="$1"
  shift
  strace -f -qq -e trace=connect -o "$out.strace" "$@"
  LC_ALL=C grep -c "sin_port=htons($port), sin_addr=inet_addr(\"127.0.0.1\")" "$out.strace" \
    >"$out" || true
}

# e2e_hosts LOG: the number of distinct Host headers in a request log: the hosts a client may keep
# connections to.
e2e_hosts() {
  LC_ALL=C awk -F': ' '/^header Host: / && !seen[tolower($2)]++ { hosts++ }
    END { print hosts + 0 }' "$1"
}

e2e_median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
e2e_min() { sort -n | head -1; }

# e2e_report ROUNDS_FILE UNITS UNIT_NAME: ROUNDS_FILE holds one line per round, the program's
# figures then curl's, as e2e_time writes them ("wall cpu rss switches" each); prints min and median
# of each figure, the CPU and the context switches per unit and the program/curl wall ratio.
e2e_report() {
  local file="$1" units="$2" name="$3" column label
  awk '{ print $1 / $5 }' "$file" >"$file.ratio"
  awk '{ print $2 / $6 }' "$file" >"$file.cpu-ratio"
  printf '%-28s %10s %10s\n' "" "min" "median"
  for column in 1:"program wall (s)" 2:"program CPU (s)" 3:"program peak RSS (KB)" \
    4:"program context switches" 5:"curl wall (s)" 6:"curl CPU (s)" 7:"curl peak RSS (KB)" \
    8:"curl context switches"; do
    label="${column#*:}"
    column="${column%%:*}"
    printf '%-28s %10s %10s\n' "$label" "$(cut -d' ' -f"$column" "$file" | e2e_min)" \
      "$(cut -d' ' -f"$column" "$file" | e2e_median)"
  done
  for column in 2:"program CPU/$name (ms)" 6:"curl CPU/$name (ms)"; do
    label="${column#*:}"
    column="${column%%:*}"
    printf '%-28s %10s %10s\n' "$label" \
      "$(cut -d' ' -f"$column" "$file" | e2e_min | awk -v n="$units" '{ printf "%.3f", $1 * 1000 / n }')" \
      "$(cut -d' ' -f"$column" "$file" | e2e_median | awk -v n="$units" '{ printf "%.3f", $1 * 1000 / n }')"
  done
  if ! cut -d' ' -f4 "$file" | grep -q -- -; then
    printf '%-28s %10s %10s\n' "program switches/$name" \
      "$(cut -d' ' -f4 "$file" | e2e_min | awk -v n="$units" '{ printf "%.1f", $1 / n }')" \
      "$(cut -d' ' -f4 "$file" | e2e_median | awk -v n="$units" '{ printf "%.1f", $1 / n }')"
  fi
  printf '%-28s %10s %10s\n' "program/curl CPU" "$(e2e_min <"$file.cpu-ratio")" \
    "$(e2e_median <"$file.cpu-ratio")"
  printf '%-28s %10s %10s\n' "program/curl wall" "$(e2e_min <"$file.ratio")" \
    "$(e2e_median <"$file.ratio")"
}
