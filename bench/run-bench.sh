#!/usr/bin/env bash
# Times whole comparison runs against the I/O yardstick and a reference
# program (the floor) and measures their peak memory.
#
#   bench/run-bench.sh [KIND:WIDTHxHEIGHT ...]
#
# Builds a Release build with the benchmarks in its own folder ($BUILD_DIR,
# default build-bench), and the floor into it from $FLOOR_SOURCE (default
# ../shared/bench/floor_fused.cpp from the project root; FLOOR names a
# ready binary instead; without either the floor target is skipped). The
# floor does what `malvedon -1:A -2:B -b:15 -d:OUT` does for 24-bit files
# with a 40-byte header and writes the same file. The script writes each
# pair of images with make_bench_images (KIND is one of the kinds it knows;
# default pairs: every kind at 3840x2160, that is 24 1 4 8 rle8 rle4 16 16bf
# 32 32bf, then 24:3841x2161 and 24:7680x4320) into a temporary folder, and
# for each pair
#   - times `malvedon -1:a -2:b -b:15 -d:out` and `io_yardstick a b out`
#     side by side in one hyperfine run (-N, no shell), both pinned to one
#     core with `taskset -c $BENCH_CORE`; for the 24-bit 3840x2160 pair the
#     same run also times `-b:0 -d:out` (reads, converts and writes without
#     filtering) and the floor, whose file is first checked against the run's;
#   - times, in that same hyperfine run, the run the pair's target compares
#     it with: for any other kind at 3840x2160 the 24-bit 3840x2160 run, for
#     7680x4320 the 3840x2160 run of the same kind (both made when missing),
#     so that the target's ratio is taken under the same load;
#   - with NEW_TARGETS=1 (the default) removes every command's output file
#     before each timed run (hyperfine --prepare), so that every command
#     makes a new file: the tool's rename over an existing file, which on
#     ext4 writes the new data out first, is left out for all alike; with
#     NEW_TARGETS=0 the files are replaced from run to run;
#   - with UNPINNED=1, times the same commands again without taskset and
#     prints that table too (for comparison; the targets use the pinned one);
#   - measures the run's peak resident memory against 2.5 × the bytes of the
#     24-bit image of that size (54 + stride × height, stride = (24 × width
#     + 31) / 32 × 4, the image every kind is converted to) + 16 MiB; a peak
#     above that limit is a failure for every kind;
#   - for the 24-bit 3840x2160 pair with PHASES=1 (the default), runs
#     run_phases and the floor's phased mode five times each, pinned, and
#     prints the median time of each of their steps.
# The summary lists for each pair (and for the -b:0 run and the floor) the
# kind, the size, the run's and the yardstick's mean, their ratio, the peak
# and the limit. Then it checks the targets, printing met or MISSED for each:
#   - the 24-bit 3840x2160 -b:15 run within 1.3 × the floor;
#   - the 24-bit 3840x2160 -b:0 run within 0.5 × the yardstick;
#   - a 3840x2160 run of any other kind within 1.15 × the 24-bit 3840x2160
#     -b:15 run;
#   - a 7680x4320 run within 4.1 × the 3840x2160 run of the same kind;
#   - every peak within its memory limit.
# Exit status 1 when a target is missed, 2 when the script cannot run.
#
# Environment: BUILD_DIR, FILTER_WIDTH (default 15; the floor is timed only
# at 15), WARMUP (default 2), HYPERFINE_ARGS (more hyperfine options, e.g.
# "--runs 20"), BENCH_CORE (the core every timed command is pinned to,
# default 2; not 0, which often serves the system's interrupts), UNPINNED
# (1: also time without pinning), ROUNDS (default 1: how many hyperfine runs
# each pair gets, the commands in turn forwards and backwards; each figure
# is then the median over the rounds of a round's mean, and each ratio the
# median of the rounds' ratios, so that a slow spell of a shared machine
# during one command's runs does not decide), STAT (mean, the default, or
# median: which of hyperfine's figures stands for a command in one round;
# the median of a round's runs is not moved by the odd run that a shared
# machine stalls for tens of milliseconds), NEW_TARGETS (default 1), PHASES
# (default 1), FLOOR_SOURCE, FLOOR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
filter_width=${FILTER_WIDTH:-15}
warmup=${WARMUP:-2}
core=${BENCH_CORE:-2}
unpinned=${UNPINNED:-0}
rounds=${ROUNDS:-1}
stat=${STAT:-mean}
new_targets=${NEW_TARGETS:-1}
phases=${PHASES:-1}
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  pairs=(24:3840x2160 1:3840x2160 4:3840x2160 8:3840x2160 rle8:3840x2160 rle4:3840x2160
    16:3840x2160 16bf:3840x2160 32:3840x2160 32bf:3840x2160 24:3841x2161 24:7680x4320)
fi

for tool in cmake ninja hyperfine taskset cmp; do
  command -v "$tool" >/dev/null || { echo "run-bench: $tool is needed" >&2; exit 2; }
done
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "run-bench: ROUNDS must be a positive number, not '$rounds'" >&2
  exit 2
fi
case $stat in
  mean) stat_column=2 ;;
  median) stat_column=4 ;;
  *) echo "run-bench: STAT must be mean or median, not '$stat'" >&2; exit 2 ;;
esac
if ! [[ $core =~ ^[0-9]+$ ]] || [ "$core" -eq 0 ]; then
  echo "run-bench: BENCH_CORE must be a core number other than 0, not '$core'" >&2
  exit 2
fi
for flag in NEW_TARGETS:$new_targets PHASES:$phases UNPINNED:$unpinned; do
  [[ ${flag#*:} =~ ^[01]$ ]] || { echo "run-bench: ${flag%%:*} must be 0 or 1, not '${flag#*:}'" >&2; exit 2; }
done
taskset -c "$core" true 2>/dev/null || { echo "run-bench: cannot pin to core $core" >&2; exit 2; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMALVEDON_BUILD_BENCH=ON -DMALVEDON_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" >/dev/null
malvedon=$build/malvedon
yardstick=$build/bench/io_yardstick
make_images=$build/bench/make_bench_images
peak_memory=$build/bench/peak_memory
run_phases=$build/bench/run_phases

# The floor: a ready binary, or built once from its source.
floor=
floor_source=${FLOOR_SOURCE:-$root/../shared/bench/floor_fused.cpp}
if [ -n "${FLOOR:-}" ]; then
  if [ -x "$FLOOR" ]; then floor=$(cd "$(dirname "$FLOOR")" && pwd)/$(basename "$FLOOR"); fi
  [ -n "$floor" ] || echo "run-bench: FLOOR=$FLOOR is not a program; the floor target is skipped" >&2
elif [ ! -f "$floor_source" ]; then
  echo "run-bench: no floor source at $floor_source; the floor target is skipped" >&2
elif [ "$build/floor" -nt "$floor_source" ] ||
  g++ -O3 -march=native -pthread -o "$build/floor" "$floor_source"; then
  floor=$build/floor
else
  echo "run-bench: the floor did not build; the floor target is skipped" >&2
fi
if [ -n "$floor" ] && [ "$filter_width" != 15 ]; then
  echo "run-bench: the floor filters with width 15 only; it is skipped at width $filter_width" >&2
  floor=
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
summary=()
unpinned_summary=()
targets=()
phase_summary=()
information=

# median: the median of the numbers on standard input, one per line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { printf "%.6f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# mean_ms CSV NAME: the time in milliseconds of one command of the
# hyperfine CSV exports CSV-1.csv ... CSV-ROUNDS.csv: the median over the
# rounds of each round's mean (or median, with STAT=median).
mean_ms() {
  local round
  for round in $(seq "$rounds"); do
    awk -F, -v name="$2" -v c="$stat_column" 'NR > 1 && $1 == name { printf "%.6f\n", $c * 1000 }' "$1-$round.csv"
  done | median | awk '{ printf "%.1f", $1 }'
}

# ratio CSV NAME OVER: the time of command NAME over that of command OVER:
# the median over the rounds of each round's ratio of means (or medians).
ratio() {
  local round
  for round in $(seq "$rounds"); do
    awk -F, -v a="$2" -v b="$3" -v c="$stat_column" 'NR > 1 && $1 == a { x = $c } NR > 1 && $1 == b { y = $c }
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

# time_commands CSV PREFIX OUTFILES NAME LINE [NAME LINE ...]: times the
# command lines, each behind PREFIX, side by side in one hyperfine run in the
# work folder, ROUNDS times (every other round in the opposite order), and
# exports each round's means to CSV-ROUND.csv. With NEW_TARGETS=1 the files
# OUTFILES are removed before every timed run.
time_commands() {
  local csv=$1 prefix=$2 prepare=()
  [ "$new_targets" = 0 ] || prepare=(--prepare "rm -f $3")
  shift 3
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
      --export-csv "$csv-$round.csv" "${prepare[@]}" "${order[@]}")
  done
}

# phase_medians FILE...: the median time of each step over the breakdowns in
# the files, in the order the steps come (a step is a line "NAME TIME ms
# ..."), and their sum when no step is the total.
phase_medians() {
  awk 'match($0, /[0-9.]+ ms/) {
      name = substr($0, 1, RSTART - 1)
      gsub(/^ +| +$/, "", name)
      if (!(name in count)) order[++names] = name
      times[name, ++count[name]] = substr($0, RSTART, RLENGTH - 3) + 0
    }
    END {
      for (i = 1; i <= names; i++) {
        name = order[i]
        n = count[name]
        for (j = 1; j <= n; j++) v[j] = times[name, j]
        for (j = 2; j <= n; j++) for (k = j; k > 1 && v[k - 1] > v[k]; k--) { t = v[k]; v[k] = v[k - 1]; v[k - 1] = t }
        m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        sum += m
        printf "  %-40s %9.2f ms\n", name, m
      }
      if (!("total" in count)) printf "  %-40s %9.2f ms\n", "total (sum of the medians)", sum
    }' "$@"
}

# time_phases NAME OUT COMMAND: runs the command line five times, pinned, in
# the work folder (removing its output file OUT first with NEW_TARGETS=1) and
# yields the median of each step of its breakdown on standard error.
time_phases() {
  local i line=$3
  for i in 1 2 3 4 5; do
    [ "$new_targets" = 0 ] || rm -f "$work/$2"
    # shellcheck disable=SC2086 # the line is split into its words on purpose
    (cd "$work" && taskset -c "$core" $line >/dev/null 2>"$work/phases-$1-$i.txt") ||
      { echo "run-bench: '$line' failed" >&2; exit 1; }
  done
  phase_medians "$work/phases-$1-"[1-5].txt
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
  outfiles="out.bmp yardstick.bmp"
  filterless=
  if [ "$kind" = 24 ] && [ "$size" = 3840x2160 ]; then
    if [ -n "$floor" ]; then
      # The floor's file must be the run's, which check_run has just written.
      floor_line="$floor $a $b floor.bmp"
      # shellcheck disable=SC2086 # the line is split into its words on purpose
      (cd "$work" && $floor_line >/dev/null) || { echo "run-bench: '$floor_line' failed" >&2; exit 1; }
      cmp "$work/out.bmp" "$work/floor.bmp" || { echo "run-bench: the floor's file is not the run's" >&2; exit 1; }
      commands+=(floor "$floor_line")
      outfiles+=" floor.bmp"
    fi
    filterless=$(run_line "$kind" "$size" 0 out0.bmp)
    check_run -405 "$filterless"
    commands+=(filterless "$filterless")
    outfiles+=" out0.bmp"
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
    outfiles+=" base.bmp"
  fi

  echo "== $pair, pinned to core $core"
  time_commands "$work/pinned" "taskset -c $core " "$outfiles" "${commands[@]}"
  if [ "$unpinned" = 1 ]; then
    echo "== $pair, unpinned"
    time_commands "$work/unpinned" "" "$outfiles" "${commands[@]}"
  fi
  if [ "$phases" = 1 ] && [ "$kind" = 24 ] && [ "$size" = 3840x2160 ]; then
    echo "== phases of $pair, pinned to core $core"
    breakdown=$(time_phases run_phases phases.bmp "$run_phases $a $b phases.bmp 15")
    phase_summary=("run_phases (-b:15):" "$breakdown")
    if [ -n "$floor" ]; then
      breakdown=$(time_phases floor floor-phases.bmp "$floor $a $b floor-phases.bmp phased")
      phase_summary+=("floor (phased):" "$breakdown")
    else
      phase_summary+=("floor: none")
    fi
  fi

  # Every kind is converted to 24 bits, so every kind has the 24-bit limit.
  # shellcheck disable=SC2017 # the stride is rounded down to whole words
  image_bytes=$(( 54 + (24 * width + 31) / 32 * 4 * height ))
  limit_bytes=$(awk -v i="$image_bytes" 'BEGIN { printf "%.0f", 2.5 * i + 16 * 1048576 }')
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
    information="24 3840x2160 -b:$filter_width run / yardstick: $(ratio "$work/pinned" run yardstick) (no target)"
    if [ -n "$floor" ]; then
      summary+=("$(row "$kind" "$size" floor "$(mean_ms "$work/pinned" floor)" "$yard_mean")")
      target "24 3840x2160 -b:$filter_width run / floor" "$(ratio "$work/pinned" run floor)" 1.3
    else
      targets+=("24 3840x2160 -b:$filter_width run / floor: skipped, no floor")
    fi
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
    target "24 3840x2160 -b:0 run / yardstick" "$(ratio "$work/pinned" filterless yardstick)" 0.5
  fi
  if [ -n "$base" ]; then
    ratio=$(ratio "$work/pinned" run base)
    if [ "$size" = 7680x4320 ]; then
      target "$kind 7680x4320 run / $kind 3840x2160 run" "$ratio" 4.1
    else
      target "$kind 3840x2160 run / 24 3840x2160 -b:$filter_width run" "$ratio" 1.15
    fi
  fi
  # The 3840x2160 pairs stay while others may still compare with them.
  rm -f "$work/"{out,out0,base,yardstick,floor,phases,floor-phases}.bmp
  [ "$size" = 3840x2160 ] || rm -f "$work/$a" "$work/$b"
done

echo
if [ "$new_targets" = 1 ]; then
  mode="NEW_TARGETS=1: every timed command makes a new file"
else
  mode="NEW_TARGETS=0: every timed command replaces its file"
fi
echo "== summary (filter width $filter_width, pinned to core $core; $mode; a round's $stat)"
printf "%s %9s %9s\n" "$header" "peak MiB" "limit MiB"
printf '%s\n' "${summary[@]}"
[ -z "$information" ] || echo "$information"
if [ ${#phase_summary[@]} -gt 0 ]; then
  echo
  echo "== phases of 24:3840x2160 (medians of five runs)"
  printf '%s\n' "${phase_summary[@]}"
fi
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
