#!/usr/bin/env bash
# Times whole comparison runs against the I/O yardstick and measures their
# peak memory.
#
#   bench/run-bench.sh [KIND:WIDTHxHEIGHT ...]
#
# Builds a Release build with the benchmarks in its own folder ($BUILD_DIR,
# default build-bench), writes each pair of images with make_bench_images
# (KIND is one of the kinds it knows; default pairs: every kind at
# 3840x2160, that is 24 1 4 8 rle8 rle4 16 16bf 32 32bf, then 24:3841x2161
# and 24:7680x4320) into a temporary folder, and for each pair
#   - times `malvedon -1:a -2:b -b:15 -d:out` and `io_yardstick a b out`
#     side by side in one hyperfine run (-N, no shell), both pinned to one
#     core with `taskset -c $BENCH_CORE`, and prints the ratio; for the
#     24-bit 3840x2160 pair the same run also times `-b:0 -d:out`, which
#     reads, converts and writes without filtering;
#   - times, in that same hyperfine run, the run the pair's target compares
#     it with: for any other kind at 3840x2160 the 24-bit 3840x2160 run, for
#     7680x4320 the 3840x2160 run of the same kind (both made when missing),
#     so that the target's ratio is taken under the same load;
#   - with UNPINNED=1, times the same commands again without taskset and
#     prints that table too (for comparison; the targets use the pinned one);
#   - measures the run's peak resident memory against 3.5 × the bytes of the
#     24-bit image of that size (54 + stride × height, stride = (24 × width
#     + 31) / 32 × 4, the image every kind is converted to) + 16 MiB; a peak
#     above that limit is a failure for every kind.
# The summary lists for each pair (and for the -b:0 run) the kind, the size,
# the run's and the yardstick's mean, their ratio, the peak and the limit.
# Then it checks the targets, printing met or MISSED for each:
#   - the 24-bit 3840x2160 -b:15 run within 1.3 × the yardstick;
#   - the 24-bit 3840x2160 -b:0 run within 0.9 × the yardstick;
#   - a 7680x4320 run within 4.2 × the 3840x2160 run of the same kind;
#   - a 3840x2160 run of any other kind within 1.3 × the 24-bit 3840x2160
#     -b:15 run;
#   - every peak within its memory limit.
# Exit status 1 when a target is missed, 2 when the script cannot run.
#
# Environment: BUILD_DIR, FILTER_WIDTH (default 15), WARMUP (default 2),
# HYPERFINE_ARGS (more hyperfine options, e.g. "--runs 20"), BENCH_CORE (the
# core every timed command is pinned to, default 2; not 0, which often serves
# the system's interrupts), UNPINNED (1: also time without pinning), ROUNDS
# (default 1: how many hyperfine runs each pair gets, the commands in turn
# forwards and backwards; each figure is then the median over the rounds of
# a round's mean, and each ratio the median of the rounds' ratios, so that a
# slow spell of a shared machine during one command's runs does not decide).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
filter_width=${FILTER_WIDTH:-15}
warmup=${WARMUP:-2}
core=${BENCH_CORE:-2}
unpinned=${UNPINNED:-0}
rounds=${ROUNDS:-1}
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  pairs=(24:3840x2160 1:3840x2160 4:3840x2160 8:3840x2160 rle8:3840x2160 rle4:3840x2160
    16:3840x2160 16bf:3840x2160 32:3840x2160 32bf:3840x2160 24:3841x2161 24:7680x4320)
fi

for tool in cmake ninja hyperfine taskset; do
  command -v "$tool" >/dev/null || { echo "run-bench: $tool is needed" >&2; exit 2; }
done
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "run-bench: ROUNDS must be a positive number, not '$rounds'" >&2
  exit 2
fi
if ! [[ $core =~ ^[0-9]+$ ]] || [ "$core" -eq 0 ]; then
  echo "run-bench: BENCH_CORE must be a core number other than 0, not '$core'" >&2
  exit 2
fi
taskset -c "$core" true 2>/dev/null || { echo "run-bench: cannot pin to core $core" >&2; exit 2; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMALVEDON_BUILD_BENCH=ON -DMALVEDON_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" >/dev/null
malvedon=$build/malvedon
yardstick=$build/bench/io_yardstick
make_images=$build/bench/make_bench_images
peak_memory=$build/bench/peak_memory

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
summary=()
unpinned_summary=()
targets=()

# median: the median of the numbers on standard input, one per line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { printf "%.6f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# mean_ms CSV NAME: the mean time in milliseconds of one command of the
# hyperfine CSV exports CSV-1.csv ... CSV-ROUNDS.csv: the median over the
# rounds of each round's mean.
mean_ms() {
  local round
  for round in $(seq "$rounds"); do
    awk -F, -v name="$2" 'NR > 1 && $1 == name { printf "%.6f\n", $2 * 1000 }' "$1-$round.csv"
  done | median | awk '{ printf "%.1f", $1 }'
}

# ratio CSV NAME OVER: the time of command NAME over that of command OVER:
# the median over the rounds of each round's ratio of means.
ratio() {
  local round
  for round in $(seq "$rounds"); do
    awk -F, -v a="$2" -v b="$3" 'NR > 1 && $1 == a { x = $2 } NR > 1 && $1 == b { y = $2 }
      END { printf "%.6f\n", x / y }' "$1-$round.csv"
  done | median | awk '{ printf "%.2f", $1 }'
}

# make_pair KIND SIZE: writes the pair of KIND at SIZE into the work folder
# unless it is there already.
make_pair() {
  [ -f "$work/$2-$1-a.bmp" ] || "$make_images" "$work" "${2%x*}" "${2#*x}" "$1" >/dev/null
}

# run_line KIND SIZE WIDTH OUT: the command line of a run on the pair of
# KIND at SIZE with filter width WIDTH, writing the difference to OUT.
run_line() {
  echo "$malvedon -1:$2-$1-a.bmp -2:$2-$1-b.bmp -b:$3 -d:$4"
}

# check_run EXPECTED COMMAND: runs the command line in the work folder with
# -s and stops the script unless it gives a status of 0 or more ("measure")
# or exactly EXPECTED. A run must succeed before it is timed: hyperfine
# ignores its exit status, which is the measure.
check_run() {
  local status
  # shellcheck disable=SC2086 # the line is split into its words on purpose
  status=$(cd "$work" && $2 -s) || true
  if [ "$1" = measure ] && [ "$status" -ge 0 ] 2>/dev/null; then return 0; fi
  if [ "$1" != measure ] && [ "$status" = "$1" ]; then return 0; fi
  echo "run-bench: '$2' gave status '$status'" >&2
  exit 1
}

# time_commands CSV PREFIX NAME LINE [NAME LINE ...]: times the command
# lines, each behind PREFIX, side by side in one hyperfine run in the work
# folder, ROUNDS times (every other round in the opposite order), and
# exports each round's means to CSV-ROUND.csv.
time_commands() {
  local csv=$1 prefix=$2
  shift 2
  local args=() reversed=() order round
  while [ $# -gt 0 ]; do
    args+=(-n "$1" "$prefix$2")
    reversed=(-n "$1" "$prefix$2" "${reversed[@]}")
    shift 2
  done
  for round in $(seq "$rounds"); do
    [ "$rounds" = 1 ] || echo "-- round $round of $rounds"
    order=("${args[@]}")
    [ $((round % 2)) = 1 ] || order=("${reversed[@]}")
    # shellcheck disable=SC2086 # HYPERFINE_ARGS holds several options
    (cd "$work" && hyperfine -N -i --warmup "$warmup" ${HYPERFINE_ARGS:-} --style basic \
      --export-csv "$csv-$round.csv" "${order[@]}")
  done
}

# target NAME VALUE LIMIT: records whether VALUE is within LIMIT.
target() {
  local verdict=MISSED
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then verdict=met; else failed=1; fi
  targets+=("$(printf "%-46s %7s (target <= %s: %s)" "$1" "$2" "$3" "$verdict")")
}

# row KIND SIZE RUN RUN_MS YARD_MS [PEAK_KIB LIMIT_BYTES]: one line of a
# summary; with a peak, also the peak and the limit, marked when it is passed.
row() {
  local ratio line
  ratio=$(awk -v r="$4" -v y="$5" 'BEGIN { printf "%.2f", r / y }')
  line=$(printf "%-5s %-10s %-6s %9.1f %9.1f %6s" "$1" "$2" "$3" "$4" "$5" "$ratio")
  if [ $# -ge 7 ]; then
    read -r peak_mib limit_mib memory_ok < <(awk -v p="$6" -v l="$7" 'BEGIN {
      printf "%.1f %.1f %d\n", p / 1024, l / 1048576, p * 1024 <= l }')
    line=$(printf "%s %9s %9s" "$line" "$peak_mib" "$limit_mib")
    [ "$memory_ok" = 1 ] || line="$line  MEMORY OVER LIMIT"
  fi
  echo "$line"
}

header=$(printf "%-5s %-10s %-6s %9s %9s %6s" kind size run "run ms" "yard ms" ratio)

for pair in "${pairs[@]}"; do
  kind=${pair%%:*}
  size=${pair#*:}
  width=${size%x*}
  height=${size#*x}
  if [ "$kind" = "$pair" ] || ! [[ $width =~ ^[0-9]+$ && $height =~ ^[0-9]+$ ]]; then
    echo "run-bench: a pair is KIND:WIDTHxHEIGHT, not $pair" >&2
    exit 2
  fi
  make_pair "$kind" "$size"
  a=$size-$kind-a.bmp
  b=$size-$kind-b.bmp
  run=$(run_line "$kind" "$size" "$filter_width" out.bmp)
  check_run measure "$run"
  commands=(run "$run" yardstick "$yardstick $a $b yardstick.bmp")
  filterless=
  if [ "$kind" = 24 ] && [ "$size" = 3840x2160 ]; then
    filterless=$(run_line "$kind" "$size" 0 out.bmp)
    check_run -405 "$filterless"
    commands+=(filterless "$filterless")
  fi
  base=
  if [ "$size" = 7680x4320 ]; then
    base=$kind:3840x2160
  elif [ "$size" = 3840x2160 ] && [ "$kind" != 24 ]; then
    base=24:3840x2160
  fi
  if [ -n "$base" ]; then
    make_pair "${base%%:*}" "${base#*:}"
    base_run=$(run_line "${base%%:*}" "${base#*:}" "$filter_width" base.bmp)
    check_run measure "$base_run"
    commands+=(base "$base_run")
  fi

  echo "== $pair, pinned to core $core"
  time_commands "$work/pinned" "taskset -c $core " "${commands[@]}"
  if [ "$unpinned" = 1 ]; then
    echo "== $pair, unpinned"
    time_commands "$work/unpinned" "" "${commands[@]}"
  fi

  # Every kind is converted to 24 bits, so every kind has the 24-bit limit.
  # shellcheck disable=SC2017 # the stride is rounded down to whole words
  image_bytes=$(( 54 + (24 * width + 31) / 32 * 4 * height ))
  limit_bytes=$(awk -v i="$image_bytes" 'BEGIN { printf "%.0f", 3.5 * i + 16 * 1048576 }')
  run_mean=$(mean_ms "$work/pinned" run)
  yard_mean=$(mean_ms "$work/pinned" yardstick)
  # shellcheck disable=SC2086 # the line is split into its words on purpose
  peak_kib=$(cd "$work" && "$peak_memory" $run)
  summary+=("$(row "$kind" "$size" "-b:$filter_width" "$run_mean" "$yard_mean" "$peak_kib" "$limit_bytes")")
  if [ "$unpinned" = 1 ]; then
    unpinned_summary+=("$(row "$kind" "$size" "-b:$filter_width" "$(mean_ms "$work/unpinned" run)" \
      "$(mean_ms "$work/unpinned" yardstick)")")
  fi
  if [ "$kind" = 24 ] && [ "$size" = 3840x2160 ]; then
    target "24 3840x2160 -b:$filter_width run / yardstick" "$(ratio "$work/pinned" run yardstick)" 1.3
  fi
  if [ -n "$filterless" ]; then
    filterless_mean=$(mean_ms "$work/pinned" filterless)
    # shellcheck disable=SC2086 # the line is split into its words on purpose
    peak_kib=$(cd "$work" && "$peak_memory" $filterless)
    summary+=("$(row "$kind" "$size" -b:0 "$filterless_mean" "$yard_mean" "$peak_kib" "$limit_bytes")")
    if [ "$unpinned" = 1 ]; then
      unpinned_summary+=("$(row "$kind" "$size" -b:0 "$(mean_ms "$work/unpinned" filterless)" \
        "$(mean_ms "$work/unpinned" yardstick)")")
    fi
    target "24 3840x2160 -b:0 run / yardstick" "$(ratio "$work/pinned" filterless yardstick)" 0.9
  fi
  if [ -n "$base" ]; then
    ratio=$(ratio "$work/pinned" run base)
    if [ "$size" = 7680x4320 ]; then
      target "$kind 7680x4320 run / $kind 3840x2160 run" "$ratio" 4.2
    else
      target "$kind 3840x2160 run / 24 3840x2160 -b:$filter_width run" "$ratio" 1.3
    fi
  fi
  # The 3840x2160 pairs stay while others may still compare with them.
  rm -f "$work/out.bmp" "$work/base.bmp" "$work/yardstick.bmp"
  [ "$size" = 3840x2160 ] || rm -f "$work/$a" "$work/$b"
done

echo
echo "== summary (filter width $filter_width, pinned to core $core)"
printf "%s %9s %9s\n" "$header" "peak MiB" "limit MiB"
printf '%s\n' "${summary[@]}"
if [ "$unpinned" = 1 ]; then
  echo
  echo "== summary, unpinned"
  echo "$header"
  printf '%s\n' "${unpinned_summary[@]}"
fi
echo
echo "== targets"
if [ ${#targets[@]} -gt 0 ]; then printf '%s\n' "${targets[@]}"; fi
if grep -q "MEMORY OVER LIMIT" < <(printf '%s\n' "${summary[@]}"); then
  echo "peak memory within the limit for every run: MISSED"
  failed=1
else
  echo "peak memory within the limit for every run: met"
fi
exit $failed
