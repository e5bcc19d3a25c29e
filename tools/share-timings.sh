#!/usr/bin/env bash
# Times the example case (answer N) on one thread and on the default thread count in four
# situations, for one binary or two side by side: the machine alone, one other busy process, four
# runs at once, and a load of 20 busy processes.  Each line gives wall, user and system seconds
# (for four runs at once, those of each run) and the start of the console's checksum, which must be
# the same on every line.  Run it on a machine that does nothing else: the busy processes are its
# own (`yes`).  It takes about 15 minutes for two binaries on 8 cores.
#
#   tools/share-timings.sh BINARY [SECOND_BINARY]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 BINARY [SECOND_BINARY]" >&2; exit 2; }
bins=()
for b in "$@"; do
  [ -x "$b" ] || { echo "$0: $b is not an executable" >&2; exit 2; }
  bins+=("$(realpath "$b")")
done
casefile=$root/example/INPUT/KVN_DEM_IN.TXT
work=$(mktemp -d)
busy=()
trap 'kill "${busy[@]}" 2>/dev/null; rm -rf "$work"' EXIT

# one BINARY THREADS: one run in a folder of its own ("def" leaves OMP_NUM_THREADS unset).
one() {
  local d
  d=$(mktemp -d -p "$work")
  mkdir -p "$d/INPUT" "$d/KVN" && cp "$casefile" "$d/INPUT/"
  (
    cd "$d" || exit 2
    if [ "$2" = def ]; then unset OMP_NUM_THREADS; else export OMP_NUM_THREADS=$2; fi
    /usr/bin/time -f "%e %U %S" -o time.txt sh -c "printf 'DEM\nN\n\n' | '$1' > console.txt 2>&1"
    printf '%s %s\n' "$(cat time.txt)" "$(md5sum < console.txt | cut -c1-8)"
  )
}
# four BINARY THREADS: four runs at once.
four() {
  local k
  for k in 1 2 3 4; do one "$1" "$2" > "$work/four.$k" & done
  wait
  cat "$work"/four.[1-4] | tr '\n' '|'
  echo
}
start_busy() { local k; for ((k = 0; k < $1; ++k)); do yes > /dev/null & busy+=($!); done; sleep 1; }
stop_busy() { kill "${busy[@]}" 2>/dev/null; wait "${busy[@]}" 2>/dev/null; busy=(); }

echo "situation binary threads: wall user sys checksum"
for situation in alone busy1 four load20; do
  case $situation in
    busy1) start_busy 1 ;;
    load20) start_busy 20 ;;
  esac
  for b in "${bins[@]}"; do
    for t in 1 def; do
      if [ $situation = four ]; then
        echo "$situation $b $t: $(four "$b" $t)"
      else
        echo "$situation $b $t: $(one "$b" $t)"
      fi
    done
  done
  stop_busy
done
