#!/usr/bin/env bash
# Runs one case on one thread and on several and compares the console output and the three result
# files byte for byte: the number of threads must change nothing.  Prints each run's wall time.
#
#   tools/compare-threads.sh [BINARY] [CASE_FILE] [ANSWER] [THREADS]
#
# Defaults: build/korvane, the example case, answer N (no optimisation), 8 threads.  Exit status
# 0 when everything is identical, 1 when something differs, 2 when a run could not be made.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build/korvane}")
casefile=$(realpath "${2:-$root/example/INPUT/KVN_DEM_IN.TXT}")
answer=${3:-N}
threads=${4:-8}
code=$(basename "$casefile" | sed -E 's/^KVN_(.*)_IN\.TXT$/\1/')
[ -x "$bin" ] && [ -f "$casefile" ] || { echo "usage: $0 [BINARY] [CASE_FILE] [ANSWER] [THREADS]" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # run THREADS: the case in $work/tTHREADS
  local d=$work/t$1
  mkdir -p "$d/INPUT" "$d/KVN" && cp "$casefile" "$d/INPUT/"
  local start end
  start=$(date +%s.%N)
  (cd "$d" && printf '%s\n%s\n\n' "$code" "$answer" | OMP_NUM_THREADS=$1 "$bin" > console.txt 2> stderr.txt)
  echo $? > "$d/status"
  end=$(date +%s.%N)
  printf '%2s thread(s): %6.1f s, exit status %s\n' "$1" "$(echo "$end - $start" | bc)" "$(cat "$d/status")"
}
run 1
run "$threads"

same=0
for f in console.txt stderr.txt status $(cd "$work/t1" && ls KVN/*) ; do
  if ! cmp -s "$work/t1/$f" "$work/t$threads/$f"; then
    echo "differs: $f"
    same=1
  fi
done
[ "$(cd "$work/t1" && ls KVN)" = "$(cd "$work/t$threads" && ls KVN)" ] || { echo "differs: the files in KVN/"; same=1; }
[ $same -eq 0 ] && echo "identical: console and every result file"
exit $same
