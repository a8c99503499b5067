#!/usr/bin/env bash
# Load-test throughput and cost of ostrun's raw engine beside wrk, JMeter and libcurl alone, against a
# private nginx on loopback serving a 1 KB page with keep-alive. Not a test and not run by CI: run
# it by hand on a quiet machine, as root or with sudo (it installs nginx and wrk when missing).
#
#   bash bench/loadtest.sh
#
# nginx runs on one CPU (the first of OSTREL_BENCH_CPUS), each load tool on the others, each tool
# under /usr/bin/time -v. Every request is counted from nginx's access log, so each tool is
# counted the same way; for ostrun the count of its own table (every response it timed) is
# printed beside it and must be equal.
#
# The cases:
#   throughput: each tool at 1, 10 and 50 concurrent users for OSTREL_BENCH_SECONDS, no pause;
#               req/s, CPU microseconds (user+sys) per request, peak RSS of the tool process and
#               the time from the last request the server logged to the tool's exit.
#   browser:    ostrun alone with the browser engine ("MSHTML"): 1 and OSTREL_BENCH_BROWSER_USERS
#               sessions browsing the page without pause for OSTREL_BENCH_BROWSER_SECONDS; the peak
#               of the proportional memory (PSS, from /proc/<pid>/smaps_rollup, sampled each
#               second) of ostrun and every process below it (Chromium and its renderers), and the
#               CPU of the whole tree; the extra PSS and CPU per browser session is the difference
#               of the two runs divided by the sessions added. Not in the default cases.
#   waiting:    OSTREL_BENCH_WAIT_USERS users each pausing 1 s between requests for
#               OSTREL_BENCH_WAIT_SECONDS, beside one such user (wrk cannot pause, so ostrun, curl
#               and JMeter only); the extra CPU and peak RSS per user is the difference of the two
#               runs divided by the users added.
#   profile:    ostrun and curl at 1 user under valgrind's cachegrind, for OSTREL_BENCH_PROFILE_SECONDS
#               and twice as long, once (not per repetition): a request's instructions and its
#               simulated first-level cache misses (the machine's cache sizes), the difference of
#               the two runs divided by the requests added, so that start-up counts nothing; and
#               the ten functions that run the most instructions of their own in a request of
#               ostrun, the floor's figure beside each. Not in the default cases.
#
# The tool "curl" is bench/curl_loop.c: the same requests on libcurl with nothing around them (the
# same bytes as ostrun's raw engine sends, its User-Agent and Accept-Encoding lines included;
# a handle and a share per user, set up once; as many loops as ostrun runs), the floor under
# ostrun's raw engine, which sends through libcurl.
#
# Repetitions are paired: each repetition runs every tool once in a row for each case, so a busy
# spell of the machine falls on all tools alike; each figure is the median over the repetitions,
# printed with its spread (the lowest and the highest repetition; for the waiting users' figures
# per user, each repetition's pair of runs gives one).
#
# Environment (defaults in brackets):
#   OSTREL_BENCH_SECONDS [10]        OSTREL_BENCH_THREADS ["1 10 50"]
#   OSTREL_BENCH_WAIT_SECONDS [20]   OSTREL_BENCH_WAIT_USERS [500]   OSTREL_BENCH_PROFILE_SECONDS [3]
#   OSTREL_BENCH_BROWSER_SECONDS [20] OSTREL_BENCH_BROWSER_USERS [5]
#   OSTREL_BENCH_TOOLS ["ostrun curl wrk jmeter"]  OSTREL_BENCH_CASES ["throughput waiting"]
#   OSTREL_BENCH_REPEAT [5]: the paired repetitions.
#   OSTREL_BENCH_JOBS [3]: compile jobs for building ostrun.
#   OSTREL_BENCH_CPUS [all]: the CPUs to use ("4-7", "2,5-7"); nginx runs on the first, the tools
#   on the others.
#   OSTREL_BENCH_OSTRUN: an ostrun to measure instead of building this tree's (for a before and
#   after: copy the program with its libostlib.so.0 and give LD_LIBRARY_PATH the copy's folder).
#   OSTREL_BENCH_KEEP=1 keeps the work folder (configs, logs, time -v output) and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${OSTREL_BENCH_SECONDS:-10}
threadCounts=${OSTREL_BENCH_THREADS:-"1 10 50"}
waitSeconds=${OSTREL_BENCH_WAIT_SECONDS:-20}
waitUsers=${OSTREL_BENCH_WAIT_USERS:-500}
tools=${OSTREL_BENCH_TOOLS:-"ostrun curl wrk jmeter"}
cases=${OSTREL_BENCH_CASES:-"throughput waiting"}
repeat=${OSTREL_BENCH_REPEAT:-5}
browserSeconds=${OSTREL_BENCH_BROWSER_SECONDS:-20}
browserUsers=${OSTREL_BENCH_BROWSER_USERS:-5}
profileSeconds=${OSTREL_BENCH_PROFILE_SECONDS:-3}
jobs=${OSTREL_BENCH_JOBS:-3}
# Beside the repository; a worktree sits one level deeper.
jmeter=$root/../shared/tools/jmeter/jmeter
[[ -x $jmeter ]] || [[ ! -x $root/../../shared/tools/jmeter/jmeter ]] || jmeter=$root/../../shared/tools/jmeter/jmeter
pagePath=/page.html

# The CPUs of the bench: the first serves nginx, the others run the load tools. On a shared
# machine give it CPUs that nothing else is pinned to.
cpuList=()
for range in ${OSTREL_BENCH_CPUS:-0-$(($(nproc) - 1))}; do
  for part in ${range//,/ }; do
    if [[ $part == *-* ]]; then
      for ((c = ${part%-*}; c <= ${part#*-}; ++c)); do cpuList+=("$c"); done
    else
      cpuList+=("$part")
    fi
  done
done
if ((${#cpuList[@]} < 2)); then
  echo "loadtest.sh needs at least two CPUs (server and load tool apart)" >&2
  exit 1
fi
serverCpu=${cpuList[0]}
toolCpus=$(IFS=,; echo "${cpuList[*]:1}")
cpus=${#cpuList[@]}

# --- what the bench needs --------------------------------------------------------------------
missing=()
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || missing+=(nginx-light)
command -v wrk >/dev/null || missing+=(wrk)
[[ " $cases " != *" profile "* ]] || command -v valgrind >/dev/null || missing+=(valgrind)
# Building ostrun trains its profile against httpbin (scripts/build.sh).
[[ " $tools " != *" ostrun "* || -n ${OSTREL_BENCH_OSTRUN:-} ]] || /usr/bin/python3 -c 'import httpbin' 2>/dev/null \
  || missing+=(python3-httpbin)
if ((${#missing[@]})); then
  sudo=; ((EUID == 0)) || sudo=sudo
  $sudo apt-get install -y "${missing[@]}"
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (package time)" >&2; exit 1; }
if [[ " $tools " == *" jmeter "* && ! -x $jmeter ]]; then
  echo "JMeter starter $jmeter is missing" >&2
  exit 1
fi
ostrun=${OSTREL_BENCH_OSTRUN:-}
if [[ " $tools " == *" ostrun "* && -z $ostrun ]]; then
  # The release tree as scripts/build.sh makes it, with its profile feedback.
  OSTREL_BUILD_JOBS=$jobs bash scripts/build.sh release ostrun >/dev/null
  ostrun=$root/build/runner/ostrun
fi

work=$(mktemp -d /tmp/ostrel-loadbench.XXXXXX)
nginxPid=
cleanup() {
  [[ -n $nginxPid ]] && kill "$nginxPid" 2>/dev/null && wait "$nginxPid" 2>/dev/null
  if [[ ${OSTREL_BENCH_KEEP:-} == 1 ]]; then
    echo "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
if [[ " $tools " == *" curl "* ]]; then
  cc -std=c11 -D_GNU_SOURCE -O2 -o "$work/curl_loop" bench/curl_loop.c -lcurl -lpthread
fi

# --- the server ------------------------------------------------------------------------------
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/www" "$work/temp"
pageHead=$'<!DOCTYPE html>\n<html><head><title>loadbench</title></head><body>\n<p>'
pageTail=$'</p>\n</body></html>\n'
{
  printf '%s' "$pageHead"
  head -c $((1024 - ${#pageHead} - ${#pageTail})) /dev/zero | tr '\0' 'x'
  printf '%s' "$pageTail"
} >"$work/www${pagePath}"
pageBytes=$(stat -c %s "$work/www${pagePath}")
# Started as root, nginx's workers run as an unprivileged user that must read the page.
chmod 755 "$work" "$work/www"
chmod 644 "$work/www${pagePath}"

cat >"$work/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 4096; }
http {
  log_format bench '\$msec \$status \$request_uri';
  # Buffered, flushed within a second: each run waits that long before its lines are counted.
  access_log $work/access.log bench buffer=256k flush=1s;
  keepalive_timeout 65;
  keepalive_requests 100000000;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  default_type text/html;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
EOF
taskset -c "$serverCpu" "$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginxPid=$!
for _ in $(seq 100); do
  curl -sf -o /dev/null "http://127.0.0.1:$port$pagePath" 2>/dev/null && break
  kill -0 "$nginxPid" 2>/dev/null || { echo "nginx did not start:" >&2; tail -n 5 "$work/error.log" >&2; exit 1; }
  sleep 0.1
done
curl -sf -o /dev/null "http://127.0.0.1:$port$pagePath" || { echo "nginx does not answer:" >&2; tail -n 5 "$work/error.log" >&2; exit 1; }
sleep 1.2 # the probe's log lines go out before the first count

# --- the scripts -----------------------------------------------------------------------------
# ostrun: a thread-less script of one step, in it one GET of the page (host from the variable
# "target") and for the waiting case a fixed 1000 ms Timer after it. Written as the archive writes
# it (see examples/httpbin-smoke.ox).
playableFields() { # $1: indent
  local i=$1
  printf "%s<Summary v='3'>\n%s\t<maxResponseTime>0</maxResponseTime>\n" "$i" "$i"
  printf '%s\t<averageResponseTime>0</averageResponseTime>\n%s</Summary>\n' "$i" "$i"
}
playableTail() { # $1: indent
  local i=$1
  printf '%s<timeoutEnabled>false</timeoutEnabled>\n%s<Object>null</Object>\n%s<targetWindow/>\n' "$i" "$i" "$i"
  printf '%s<itemName/>\n%s<documentation/>\n%s<waitForPageToLoad>false</waitForPageToLoad>\n' "$i" "$i" "$i"
  printf '%s<sourceLocation/>\n%s<recordResponses>true</recordResponses>\n' "$i" "$i"
  printf '%s<quiescenceTimeMs>500</quiescenceTimeMs>\n%s<disabled>false</disabled>\n' "$i" "$i"
  printf '%s<ignoreErrors>false</ignoreErrors>\n%s<errorFilter/>\n%s<Object>null</Object>\n' "$i" "$i" "$i"
}
writeOstrunScript() { # $1: file, $2: wait ms (0: no Timer)
  local file=$1 waitMs=$2 s=$'\t\t\t\t' t=$'\t\t\t\t\t\t' children=1
  ((waitMs > 0)) && children=2
  {
    printf "<?xml version='1.0' encoding='UTF-8'?>\n<WebScript v='30120'>\n\t<Variables>\n\t</Variables>\n"
    printf "\t<nextScriptId>5</nextScriptId>\n\t<Object>null</Object>\n\t<dataSources>\n\t</dataSources>\n"
    printf "\t<Script v='3'>\n\t\t<ver>14</ver>\n\t\t<id>1</id>\n"
    playableFields $'\t\t'
    printf "\t\t<childCount>1</childCount>\n\t\t<ChildItems>\n"
    printf "\t\t\t<Step v='4'>\n%s<ver>14</ver>\n%s<id>2</id>\n" "$s" "$s"
    playableFields "$s"
    printf '%s<childCount>%d</childCount>\n%s<ChildItems>\n' "$s" "$children" "$s"
    printf "\t\t\t\t\t<Request v='10'>\n%s<ver>14</ver>\n%s<id>3</id>\n" "$t" "$t"
    playableFields "$t"
    playableTail "$t"
    printf '%s<host>${target}</host>\n%s<path>%s</path>\n%s<protocol>http</protocol>\n' "$t" "$t" "$pagePath" "$t"
    printf '%s<resource/>\n%s<targetFrame/>\n%s<isActive>1</isActive>\n%s<label/>\n%s<headers/>\n' \
      "$t" "$t" "$t" "$t" "$t"
    printf '%s<multipartBoundary/>\n%s<Object>null</Object>\n' "$t" "$t"
    printf '%s<lenientSubrequestCount>false</lenientSubrequestCount>\n%s<formCharset/>\n' "$t" "$t"
    printf '%s<method>1</method>\n%s<waitForSubRequests>false</waitForSubRequests>\n' "$t" "$t"
    printf "\t\t\t\t\t</Request>\n"
    if ((waitMs > 0)); then
      printf "\t\t\t\t\t<Timer v='4'>\n%s<ver>14</ver>\n%s<id>4</id>\n" "$t" "$t"
      playableFields "$t"
      playableTail "$t"
      printf '%s<waitMs>%d</waitMs>\n%s<cascade>false</cascade>\n%s<waitType>0</waitType>\n' \
        "$t" "$waitMs" "$t" "$t"
      printf '%s<lowerMs>1000</lowerMs>\n%s<upperMs>2000</upperMs>\n' "$t" "$t"
      printf "\t\t\t\t\t</Timer>\n"
    fi
    printf '%s</ChildItems>\n' "$s"
    playableTail "$s"
    printf '%s<name>loadbench</name>\n%s<repetitions>1</repetitions>\n%s<repeatType>1</repeatType>\n' \
      "$s" "$s" "$s"
    printf '%s<repeatVariable/>\n%s<incrementAutomatically>true</incrementAutomatically>\n' "$s" "$s"
    printf '%s<incrementAll>true</incrementAll>\n' "$s"
    printf "\t\t\t</Step>\n\t\t</ChildItems>\n\t\t<defaultHeaders/>\n\t\t<itemName/>\n\t\t<documentation/>\n"
    printf "\t</Script>\n</WebScript>\n"
  } >"$file"
}

# JMeter 2.13: one thread group (users, no ramp-up, for a duration), one keep-alive GET of the
# page, and for the waiting case a constant timer of the given ms before each request.
writeJmeterPlan() { # $1: file, $2: users, $3: seconds, $4: wait ms (0: none)
  local timer=
  (($4 > 0)) && timer="
          <ConstantTimer guiclass=\"ConstantTimerGui\" testclass=\"ConstantTimer\" testname=\"wait\" enabled=\"true\">
            <stringProp name=\"ConstantTimer.delay\">$4</stringProp>
          </ConstantTimer>
          <hashTree/>"
  cat >"$1" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<jmeterTestPlan version="1.2" properties="2.8" jmeter="2.13 r1665067">
  <hashTree>
    <TestPlan guiclass="TestPlanGui" testclass="TestPlan" testname="loadbench" enabled="true">
      <boolProp name="TestPlan.functional_mode">false</boolProp>
      <boolProp name="TestPlan.serialize_threadgroups">false</boolProp>
      <elementProp name="TestPlan.user_defined_variables" elementType="Arguments" guiclass="ArgumentsPanel" testclass="Arguments" testname="User Defined Variables" enabled="true">
        <collectionProp name="Arguments.arguments"/>
      </elementProp>
      <stringProp name="TestPlan.user_define_classpath"></stringProp>
    </TestPlan>
    <hashTree>
      <ThreadGroup guiclass="ThreadGroupGui" testclass="ThreadGroup" testname="users" enabled="true">
        <stringProp name="ThreadGroup.on_sample_error">continue</stringProp>
        <elementProp name="ThreadGroup.main_controller" elementType="LoopController" guiclass="LoopControlPanel" testclass="LoopController" testname="Loop Controller" enabled="true">
          <boolProp name="LoopController.continue_forever">false</boolProp>
          <intProp name="LoopController.loops">-1</intProp>
        </elementProp>
        <stringProp name="ThreadGroup.num_threads">$2</stringProp>
        <stringProp name="ThreadGroup.ramp_time">0</stringProp>
        <longProp name="ThreadGroup.start_time">0</longProp>
        <longProp name="ThreadGroup.end_time">0</longProp>
        <boolProp name="ThreadGroup.scheduler">true</boolProp>
        <stringProp name="ThreadGroup.duration">$3</stringProp>
        <stringProp name="ThreadGroup.delay">0</stringProp>
      </ThreadGroup>
      <hashTree>
        <HTTPSamplerProxy guiclass="HttpTestSampleGui" testclass="HTTPSamplerProxy" testname="page" enabled="true">
          <elementProp name="HTTPsampler.Arguments" elementType="Arguments" guiclass="HTTPArgumentsPanel" testclass="Arguments" enabled="true">
            <collectionProp name="Arguments.arguments"/>
          </elementProp>
          <stringProp name="HTTPSampler.domain">127.0.0.1</stringProp>
          <stringProp name="HTTPSampler.port">$port</stringProp>
          <stringProp name="HTTPSampler.protocol">http</stringProp>
          <stringProp name="HTTPSampler.path">$pagePath</stringProp>
          <stringProp name="HTTPSampler.method">GET</stringProp>
          <boolProp name="HTTPSampler.follow_redirects">true</boolProp>
          <boolProp name="HTTPSampler.auto_redirects">false</boolProp>
          <boolProp name="HTTPSampler.use_keepalive">true</boolProp>
          <boolProp name="HTTPSampler.DO_MULTIPART_POST">false</boolProp>
          <stringProp name="HTTPSampler.implementation">HttpClient4</stringProp>
        </HTTPSamplerProxy>
        <hashTree>$timer
        </hashTree>
      </hashTree>
    </hashTree>
  </hashTree>
</jmeterTestPlan>
EOF
}

writeOstrunScript "$work/page.ox" 0
writeOstrunScript "$work/page-wait.ox" 1000

# --- running and measuring -------------------------------------------------------------------
# Runs one tool (its command after the name) pinned to the tool CPUs under time -v, then counts
# the page's requests that nginx logged meanwhile. Sets: requests, span (seconds from first to
# last logged request), cpuSeconds (user+sys), rssKb, wallSeconds, exitSeconds (from the last
# logged request to the tool's exit) and toolCount (the responses the tool reported, or -).
measure() { # $1: name for the files, then the command
  local name=$1
  shift
  # nginx appends: emptied here, the log holds this run's requests alone (and stays small).
  : >"$work/access.log"
  taskset -c "$toolCpus" /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" 2>&1 || {
    echo "$name failed; its output:" >&2
    tail -n 20 "$work/$name.out" >&2
    return 1
  }
  local exitedAt
  exitedAt=$(date +%s.%N)
  sleep 1.5 # nginx's log buffer is flushed within a second
  local log=$work/access.log
  requests=$(awk -v p="$pagePath" '$2 == 200 && $3 == p' "$log" | wc -l)
  span=$(awk -v p="$pagePath" '$2 == 200 && $3 == p { if (!f) f = $1; l = $1 } END { printf "%.3f", l - f }' "$log")
  exitSeconds=$(awk -v p="$pagePath" -v e="$exitedAt" '$2 == 200 && $3 == p { l = $1 } END { printf "%.3f", e - l }' "$log")
  local others
  others=$(awk -v p="$pagePath" '!($2 == 200 && $3 == p)' "$log" | wc -l)
  ((others == 0)) || echo "note: $name made $others other requests (not counted)" >&2
  cpuSeconds=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.3f", s }' "$work/$name.time")
  rssKb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$name.time")
  wallSeconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {
      n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; printf "%.3f", s }' \
    "$work/$name.time")
  # A verbose ostrun prints a line per response it timed: their count, then only the end is kept.
  toolCount=-
  if grep -q '^Response status=' "$work/$name.out"; then
    toolCount=$(grep -c '^Response status=200 ' "$work/$name.out")
  fi
  tail -n 40 "$work/$name.out" >"$work/$name.out.tail" && mv "$work/$name.out.tail" "$work/$name.out"
}

# The summed PSS in KB of the process and everything below it.
treePssKb() { # $1: pid
  local pids=("$1") all=() pid
  while ((${#pids[@]})); do
    pid=${pids[0]}
    pids=("${pids[@]:1}")
    all+=("$pid")
    # Processes come and go meanwhile: a vanished one counts nothing.
    # shellcheck disable=SC2207
    pids+=($(cat /proc/"$pid"/task/*/children 2>/dev/null || true))
  done
  for pid in "${all[@]}"; do
    awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || true
  done | awk '{ s += $1 } END { print s + 0 }'
}

# Samples each second the PSS of the tree under the measured tool (the /usr/bin/time that
# measure starts from this shell) and keeps the peak in the file. Runs until killed.
shellPid=$$
samplePeakPss() { # $1: file for the peak
  local peak=0 sample pid
  while :; do
    sleep 1
    pid=$(ps --ppid "$shellPid" -o pid=,comm= | awk '$2 == "time" { print $1; exit }' || true)
    [[ -n $pid ]] || continue
    sample=$(treePssKb "$pid")
    if ((sample > peak)); then
      peak=$sample
      echo "$peak" >"$1"
    fi
  done
}

# measure, with the peak PSS of the tool's whole tree in pssKb.
measureTree() { # $1: name for the files, then the command
  local name=$1
  echo 0 >"$work/$name.pss"
  samplePeakPss "$work/$name.pss" &
  local sampler=$!
  measure "$@"
  kill "$sampler"
  wait "$sampler" 2>/dev/null || true
  pssKb=$(cat "$work/$name.pss")
}

# What the tools run under (the profile case's cachegrind); nothing for the other cases.
wrapper=()
runTool() { # $1: tool, $2: users, $3: seconds, $4: wait ms, $5: run name, then extra ostrun options
  local tool=$1 users=$2 secs=$3 waitMs=$4 name=$5
  shift 5
  case $tool in
    ostrun)
      local script=$work/page.ox
      ((waitMs > 0)) && script=$work/page-wait.ox
      measure "$name" "${wrapper[@]}" "$ostrun" "$@" -e Raw -n "$users" -s 0 -d "$secs" -D "target=127.0.0.1:$port" "$script"
      ;;
    curl)
      # ostrun's loops: one for each four users, at most one a processor.
      local loops=$(((users + 3) / 4))
      ((loops > cpus - 1)) && loops=$((cpus - 1))
      measure "$name" "${wrapper[@]}" "$work/curl_loop" "http://127.0.0.1:$port$pagePath" "$users" "$loops" "$secs" "$waitMs"
      ;;
    wrk)
      local threads=$users
      ((threads > cpus - 1)) && threads=$((cpus - 1))
      measure "$name" wrk -t "$threads" -c "$users" -d "${secs}s" "http://127.0.0.1:$port$pagePath"
      ;;
    jmeter)
      writeJmeterPlan "$work/$name.jmx" "$users" "$secs" "$waitMs"
      measure "$name" env TMPDIR="$work" "$jmeter" -n -t "$work/$name.jmx" -j "$work/$name.jmeter.log"
      ;;
  esac
}

# Figures of every run, one line each: case tool users requests span cpu rss wall exit pss.
figures=$work/figures
: >"$figures"
pssKb=0
record() { # $1: case, $2: tool, $3: users
  echo "$1 $2 $3 $requests $span $cpuSeconds $rssKb $wallSeconds $exitSeconds $pssKb $run" >>"$figures"
}

# The median of the numbers on standard input, one a line.
middle() {
  sort -g | awk '{ v[++n] = $1 } END { if (!n) { print 0; exit }
    printf "%.6f\n", (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2) }'
}
# The median over the repetitions of an expression of the fields r (requests), s (span), c (cpu
# seconds), m (RSS KB), w (wall seconds), x (exit seconds), p (peak PSS KB of the tree).
medianOf() { # $1: case, $2: tool, $3: users, $4: awk expression
  awk -v cs="$1" -v tl="$2" -v us="$3" '$1 == cs && $2 == tl && $3 == us {
      r = $4; s = $5; c = $6; m = $7; w = $8; x = $9; p = $10; print '"$4"' }' "$figures" | middle
}
# The run-to-run spread of such a figure: "lowest-highest" over the repetitions.
spreadOf() { # $1: case, $2: tool, $3: users, $4: awk expression, $5: printf format of each end
  awk -v cs="$1" -v tl="$2" -v us="$3" '$1 == cs && $2 == tl && $3 == us {
      r = $4; s = $5; c = $6; m = $7; w = $8; x = $9; p = $10; print '"$4"' }' "$figures" | sort -g \
    | awk -v f="$5" 'NR == 1 { lo = $1 } { hi = $1 } END { printf f "-" f, lo, hi }'
}
# The same for the waiting users' figures per user added, each repetition's runs paired.
perUserSpread() { # $1: tool, $2: awk field (6 CPU s, 7 RSS KB), $3: scale, $4: printf format
  awk -v tl="$1" -v us="$waitUsers" -v fd="$2" -v k="$3" '$1 == "waiting" && $2 == tl {
      if ($3 == 1) one[$11] = $fd; else if ($3 == us) many[$11] = $fd }
    END { for (r in many) if (r in one) print (many[r] - one[r]) * k / (us - 1) }' "$figures" | sort -g \
    | awk -v f="$4" 'NR == 1 { lo = $1 } { hi = $1 } END { printf f "-" f, lo, hi }'
}

counts=()
for ((run = 1; run <= repeat; ++run)); do
  for case in $cases; do
    if [[ $case == throughput ]]; then
      for users in $threadCounts; do
        for tool in $tools; do
          echo "repetition $run: throughput, $tool, $users users, ${seconds} s..." >&2
          runTool "$tool" "$users" "$seconds" 0 "$tool-$users-$run"
          record throughput "$tool" "$users"
        done
      done
    elif [[ $case == browser ]]; then
      for users in 1 "$browserUsers"; do
        echo "repetition $run: browser, ostrun, $users sessions, ${browserSeconds} s..." >&2
        measureTree "ostrun-browser-$users-$run" "$ostrun" -e MSHTML \
          -n "$users" -s 0 -d "$browserSeconds" -D "target=127.0.0.1:$port" "$work/page.ox"
        # Chromium keeps the page in its cache: the responses are those of ostrun's table.
        requests=$(awk -v p="$pagePath (" 'index($0, p) { n = $(NF - 1) } END { print n + 0 }' \
          "$work/ostrun-browser-$users-$run.out")
        record browser ostrun "$users"
        pssKb=0
      done
    elif [[ $case == waiting ]]; then
      for tool in $tools; do
        [[ $tool == wrk ]] && continue
        for users in 1 "$waitUsers"; do
          echo "repetition $run: waiting, $tool, $users users pausing 1 s, ${waitSeconds} s..." >&2
          runTool "$tool" "$users" "$waitSeconds" 1000 "$tool-wait-$users-$run"
          record waiting "$tool" "$users"
        done
      done
    elif [[ $case == profile && $run == 1 ]]; then
      for tool in $tools; do
        [[ $tool == ostrun || $tool == curl ]] || continue
        for secs in "$profileSeconds" $((2 * profileSeconds)); do
          echo "profile: $tool, 1 user, ${secs} s under cachegrind..." >&2
          wrapper=(valgrind --tool=cachegrind --cache-sim=yes --cachegrind-out-file="$work/$tool-profile-$secs.cg")
          runTool "$tool" 1 "$secs" 0 "$tool-profile-$secs"
          wrapper=()
          echo "$tool $secs $requests $work/$tool-profile-$secs.cg" >>"$work/profiles"
        done
      done
    fi
  done
done

# Every request ostrun sent was counted: a verbose run prints a line per response it timed, and
# their number must be the server's (printing costs, so these runs are not measured for cost).
if [[ " $tools " == *" ostrun "* && " $cases " == *" throughput "* ]]; then
  for users in $threadCounts; do
    echo "count check: ostrun -v, $users users, ${seconds} s..." >&2
    runTool ostrun "$users" "$seconds" 0 "ostrun-count-$users" -v
    counts+=("$(printf '%6d %10d %10s %s' "$users" "$requests" "$toolCount" \
      "$([[ $toolCount == "$requests" ]] && echo equal || echo DIFFERENT)")")
  done
fi

echo
echo "nginx on CPU $serverCpu, tools on CPUs $toolCpus; page $pageBytes bytes, keep-alive; requests counted by nginx"
echo "CPU = user + sys of the whole tool process (start-up included), RSS = peak resident set;"
echo "each figure the median of $repeat paired repetitions, its spread the lowest and highest of them"
if [[ " $cases " == *" throughput "* ]]; then
  echo
  echo "Throughput, ${seconds} s per run:"
  printf '%-8s %6s %10s %10s %12s %10s %10s %14s %12s\n' tool users requests req/s "CPU us/req" "RSS MB" "exit s" \
    "CPU spread" "RSS spread"
  for users in $threadCounts; do
    for tool in $tools; do
      printf '%-8s %6d %10.0f %10.0f %12.1f %10.1f %10.3f %14s %12s\n' "$tool" "$users" \
        "$(medianOf throughput "$tool" "$users" r)" \
        "$(medianOf throughput "$tool" "$users" '(s > 0 ? r / s : 0)')" \
        "$(medianOf throughput "$tool" "$users" '(r > 0 ? c * 1e6 / r : 0)')" \
        "$(medianOf throughput "$tool" "$users" 'm / 1024')" \
        "$(medianOf throughput "$tool" "$users" x)" \
        "$(spreadOf throughput "$tool" "$users" '(r > 0 ? c * 1e6 / r : 0)' %.1f)" \
        "$(spreadOf throughput "$tool" "$users" 'm / 1024' %.1f)"
    done
  done
fi
if [[ " $cases " == *" waiting "* ]]; then
  echo
  echo "Waiting users (1 s between requests), ${waitSeconds} s: $waitUsers users beside 1 user"
  printf '%-8s %6s %10s %10s %12s %12s %10s %14s %12s\n' tool users requests req/s "CPU s" "ms/user" "KB/user" \
    "ms spread" "KB spread"
  for tool in $tools; do
    [[ $tool == wrk ]] && continue
    cpuMany=$(medianOf waiting "$tool" "$waitUsers" c)
    cpuOne=$(medianOf waiting "$tool" 1 c)
    rssMany=$(medianOf waiting "$tool" "$waitUsers" m)
    rssOne=$(medianOf waiting "$tool" 1 m)
    printf '%-8s %6d %10.0f %10.0f %12.2f %12.2f %10.1f %14s %12s\n' "$tool" "$waitUsers" \
      "$(medianOf waiting "$tool" "$waitUsers" r)" \
      "$(medianOf waiting "$tool" "$waitUsers" '(s > 0 ? r / s : 0)')" "$cpuMany" \
      "$(awk -v a="$cpuMany" -v b="$cpuOne" -v u="$waitUsers" 'BEGIN { printf "%.3f", (a - b) * 1000 / (u - 1) }')" \
      "$(awk -v a="$rssMany" -v b="$rssOne" -v u="$waitUsers" 'BEGIN { printf "%.3f", (a - b) / (u - 1) }')" \
      "$(perUserSpread "$tool" 6 1000 %.2f)" "$(perUserSpread "$tool" 7 1 %.1f)"
  done
fi
if [[ " $cases " == *" browser "* ]]; then
  echo
  echo "Browser sessions (MSHTML, no pause), ${browserSeconds} s: $browserUsers sessions beside 1;"
  echo "PSS = peak of ostrun and every process below it, CPU = the whole tree"
  printf '%-8s %6s %10s %10s %10s %14s %14s\n' tool users responses "PSS MB" "CPU s" "MB/session" "cores/session"
  pssMany=$(medianOf browser ostrun "$browserUsers" p)
  pssOne=$(medianOf browser ostrun 1 p)
  cpuMany=$(medianOf browser ostrun "$browserUsers" c)
  cpuOne=$(medianOf browser ostrun 1 c)
  for users in 1 "$browserUsers"; do
    printf '%-8s %6d %10.0f %10.1f %10.2f' ostrun "$users" "$(medianOf browser ostrun "$users" r)" \
      "$(medianOf browser ostrun "$users" 'p / 1024')" "$(medianOf browser ostrun "$users" c)"
    if ((users > 1)); then
      printf ' %14.1f %14.3f\n' \
        "$(awk -v a="$pssMany" -v b="$pssOne" -v u="$users" 'BEGIN { print (a - b) / 1024 / (u - 1) }')" \
        "$(awk -v a="$cpuMany" -v b="$cpuOne" -v u="$users" -v d="$browserSeconds" \
          'BEGIN { print (a - b) / d / (u - 1) }')"
    else
      printf '\n'
    fi
  done
fi
if [[ -s $work/profiles ]]; then
  echo
  echo "Profile at 1 user (cachegrind; ${profileSeconds} s against $((2 * profileSeconds)) s, a request = the difference"
  echo "divided by the requests added; first-level caches simulated at the machine's sizes):"
  python3 - "$work/profiles" <<'PY'
import collections, sys

def load(path):
    # Own cost of each function, summed over its lines; "???" is code without symbols.
    events, costs, name = [], {}, "???"
    for line in open(path, encoding="utf-8", errors="replace"):
        if line.startswith("events:"):
            events = line.split()[1:]
        elif line.startswith("fn="):
            name = line[3:].strip()
        elif line[:1].isdigit():
            values = [int(v) for v in line.split()[1:]]
            total = costs.setdefault(name, [0] * len(events))
            for i, v in enumerate(values[: len(total)]):
                total[i] += v
    return events, costs

runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    tool, secs, requests, path = line.split()
    runs[tool].append((int(secs), int(requests), path))
perRequest = {}
for tool, pair in runs.items():
    (_, fewer, short), (_, more, long_) = sorted(pair)
    events, a = load(short)
    _, b = load(long_)
    added = max(1, more - fewer)
    perRequest[tool] = (events, {k: [(y - x) / added for x, y in zip(a.get(k, [0] * len(v)), v)] for k, v in b.items()})
print(f"{'tool':8s} {'instructions':>13s} {'I1 misses':>10s} {'D1 read misses':>15s} {'D1 write misses':>16s}")
for tool, (events, costs) in perRequest.items():
    sums = [sum(c[i] for c in costs.values()) for i in range(len(events))]
    at = {e: sums[i] for i, e in enumerate(events)}
    print(f"{tool:8s} {at.get('Ir', 0):13.0f} {at.get('I1mr', 0):10.0f} {at.get('D1mr', 0):15.0f} {at.get('D1mw', 0):16.0f}")
if "ostrun" in perRequest:
    events, costs = perRequest["ostrun"]
    floor = perRequest.get("curl", (events, {}))[1]
    ir = events.index("Ir")
    print()
    print("ostrun's ten functions with the most instructions of their own a request (the floor's beside):")
    for name, c in sorted(costs.items(), key=lambda kv: -kv[1][ir])[:10]:
        beside = floor.get(name)
        shown = "??? (no symbols: libcurl's internal functions)" if name == "???" else name[:110]
        print(f"{c[ir]:9.0f} {beside[ir] if beside else 0:9.0f}  {shown}")
PY
fi
if ((${#counts[@]})); then
  echo
  echo "Every request counted (ostrun -v, ${seconds} s; server log against ostrun's response lines):"
  printf '%6s %10s %10s\n' users server ostrun
  printf '%s\n' "${counts[@]}"
fi
