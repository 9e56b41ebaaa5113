#!/usr/bin/env bash
# Times whole comparison runs against the I/O yardstick and measures their
# peak memory.
#
#   bench/run-bench.sh [KIND:WIDTHxHEIGHT ...]
#
# Builds a Release build with the benchmarks in its own folder ($BUILD_DIR,
# default build-bench), writes each pair of images with make_bench_images
# (KIND is one of the kinds it knows; default pairs: 24:3840x2160
# 8:3840x2160 rle8:3840x2160 16:3840x2160 32:3840x2160 24:3841x2161
# 24:7680x4320) into a temporary folder, and for each pair
#   - times `malvedon -1:a -2:b -b:15 -d:out` and `io_yardstick a b out`
#     side by side with hyperfine and prints the ratio;
#   - measures the run's peak resident memory against 3.5 × the bytes of one
#     image + 16 MiB; for a kind other than 24 the image is the 24-bit one
#     of the same size, which the run converts to, and the limit is shown
#     for comparison only ("above" when the peak passes it).
# Then it checks the targets: a 24-bit 3840 × 2160 run within 2.5 × the
# yardstick, a 7680 × 4320 run within 4.5 × the 3840 × 2160 run of the
# same kind, and a 3840 × 2160 run of any other kind (a depth that must be
# converted) within 1.5 × the 24-bit 3840 × 2160 run. Exit status 1 when a
# target is missed.
#
# Environment: BUILD_DIR, FILTER_WIDTH (default 15), WARMUP (default 2),
# HYPERFINE_ARGS (more hyperfine options, e.g. "--runs 20").
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
filter_width=${FILTER_WIDTH:-15}
warmup=${WARMUP:-2}
pairs=("$@")
if [ ${#pairs[@]} -eq 0 ]; then
  pairs=(24:3840x2160 8:3840x2160 rle8:3840x2160 16:3840x2160 32:3840x2160 24:3841x2161 24:7680x4320)
fi

for tool in cmake ninja hyperfine; do
  command -v "$tool" >/dev/null || { echo "run-bench: $tool is needed" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMALVEDON_BUILD_BENCH=ON -DMALVEDON_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" >/dev/null
malvedon=$build/malvedon
yardstick=$build/bench/io_yardstick
make_images=$build/bench/make_bench_images
peak_memory=$build/bench/peak_memory

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A run_ms
failed=0
summary=()

# mean_ms CSV NAME: the mean time in milliseconds of one command of a
# hyperfine CSV export.
mean_ms() {
  awk -F, -v name="$2" 'NR > 1 && $1 == name { printf "%.1f", $2 * 1000 }' "$1"
}

for pair in "${pairs[@]}"; do
  kind=${pair%%:*}
  size=${pair#*:}
  width=${size%x*}
  height=${size#*x}
  if [ "$kind" = "$pair" ] || [ -z "$width" ] || [ -z "$height" ]; then
    echo "run-bench: a pair is KIND:WIDTHxHEIGHT, not $pair" >&2
    exit 2
  fi
  "$make_images" "$work" "$width" "$height" "$kind" >/dev/null
  a=$size-$kind-a.bmp
  b=$size-$kind-b.bmp
  run=("$malvedon" "-1:$a" "-2:$b" "-b:$filter_width" "-d:out.bmp")

  # The run must succeed before it is timed: hyperfine ignores its exit
  # status, which is the measure.
  status=$(cd "$work" && "${run[@]}" -s || true)
  if ! [ "$status" -ge 0 ] 2>/dev/null; then
    echo "run-bench: $pair: the run failed with status '$status'" >&2
    exit 1
  fi

  echo "== $pair (status $status)"
  (cd "$work" && hyperfine -N -i --warmup "$warmup" ${HYPERFINE_ARGS:-} --style basic \
    --export-csv "$work/times.csv" \
    -n run "${run[*]}" \
    -n yardstick "$yardstick $a $b yardstick.bmp")
  run_mean=$(mean_ms "$work/times.csv" run)
  yard_mean=$(mean_ms "$work/times.csv" yardstick)
  run_ms[$pair]=$run_mean

  peak_kib=$(cd "$work" && "$peak_memory" "${run[@]}")
  if [ "$kind" = 24 ]; then
    image_bytes=$(wc -c <"$work/$b" | tr -d " ")
  else
    image_bytes=$(( 54 + (24 * width + 31) / 32 * 4 * height ))
  fi
  read -r ratio peak_mib limit_mib memory_ok < <(awk -v r="$run_mean" -v y="$yard_mean" \
    -v p="$peak_kib" -v i="$image_bytes" 'BEGIN {
      limit = 3.5 * i + 16 * 1048576
      printf "%.2f %.1f %.1f %d\n", r / y, p / 1024, limit / 1048576, p * 1024 <= limit }')
  line=$(printf "%-10s %-10s run %8.1f ms  yardstick %8.1f ms  ratio %5.2f  peak %7.1f MiB (limit %7.1f)" \
    "$kind" "$size" "$run_mean" "$yard_mean" "$ratio" "$peak_mib" "$limit_mib")
  if [ "$memory_ok" != 1 ] && [ "$kind" = 24 ]; then
    line="$line  MEMORY OVER LIMIT"
    failed=1
  elif [ "$memory_ok" != 1 ]; then
    line="$line  above"
  fi
  if [ "$kind" = 24 ] && [ "$size" = 3840x2160 ]; then
    if awk -v q="$ratio" 'BEGIN { exit !(q <= 2.5) }'; then
      line="$line  (target <= 2.5: met)"
    else
      line="$line  (target <= 2.5: MISSED)"
      failed=1
    fi
  fi
  summary+=("$line")
  rm -f "$work/$a" "$work/$b" "$work/out.bmp" "$work/yardstick.bmp"
done

echo
echo "== summary (filter width $filter_width)"
printf '%s\n' "${summary[@]}"
for pair in "${pairs[@]}"; do
  kind=${pair%%:*}
  size=${pair#*:}
  small=$kind:3840x2160
  if [ "$size" = 7680x4320 ] && [ -n "${run_ms[$small]:-}" ]; then
    verdict=$(awk -v big="${run_ms[$pair]}" -v small="${run_ms[$small]}" 'BEGIN {
      q = big / small; printf "%.2f %s", q, q <= 4.5 ? "met" : "MISSED" }')
    echo "$kind 7680x4320 run / 3840x2160 run: ${verdict% *} (target <= 4.5: ${verdict#* })"
    [ "${verdict#* }" = met ] || failed=1
  fi
  if [ "$size" = 3840x2160 ] && [ "$kind" != 24 ] && [ -n "${run_ms[24:3840x2160]:-}" ]; then
    verdict=$(awk -v run="${run_ms[$pair]}" -v base="${run_ms[24:3840x2160]}" 'BEGIN {
      q = run / base; printf "%.2f %s", q, q <= 1.5 ? "met" : "MISSED" }')
    echo "$kind 3840x2160 run / 24 3840x2160 run: ${verdict% *} (target <= 1.5: ${verdict#* })"
    [ "${verdict#* }" = met ] || failed=1
  fi
done
exit $failed
