#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes each for a bounded time.
# Usage: fuzz/run-fuzz.sh [seconds per target] [work folder] [suite folder]
# The suite folder holds the conformance suite's bmpsuite/, whose files seed
# the corpus; it defaults to MALVEDON_SUITE_DIR, else ../shared beside the
# project, as for the tests.
# Fails on any crash, sanitizer report, leak, out-of-memory or time-out; the
# failing input is left in the work folder's artifacts/.
set -euo pipefail
seconds=${1:-180}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$root/build-fuzz}
suite=${3:-${MALVEDON_SUITE_DIR:-$root/../shared}}/bmpsuite

# The "fuzzing" preset (clang, RelWithDebInfo), built in the work folder.
cmake -S "$root" --preset fuzzing -B "$work" >/dev/null
ninja -C "$work" fuzz_load_convert fuzz_run >/dev/null

corpus=$work/corpus
mkdir -p "$corpus/load_convert" "$corpus/run" "$work/artifacts"
# Seeds: every suite file alone, and pairs of them with a few option bytes.
cp "$suite"/*/*.bmp "$corpus/load_convert/" 2>/dev/null || true
cp "$root"/fuzz/regressions/load_convert/* "$corpus/load_convert/" 2>/dev/null || true
cp "$root"/fuzz/regressions/run/* "$corpus/run/" 2>/dev/null || true
i=0
for a in "$suite"/g/*.bmp; do
  for b in "$suite"/g/rgb24.bmp "$suite"/g/pal8.bmp "$a"; do
    i=$((i + 1))
    sa=$(stat -c %s "$a"); sb=$(stat -c %s "$b")
    split=$(( sa * 255 / (sa + sb) ))
    { cat "$a" "$b"; printf "\\x$(printf %02x $((i % 24)))\\x$(printf %02x $((i % 2)))\\x$(printf %02x "$split")"; } \
      > "$corpus/run/seed-$i"
  done
done

status=0
for target in load_convert run; do
  echo "== fuzzing $target for ${seconds}s"
  log=$work/$target.log
  if ! "$work/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=2 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" \
      "$corpus/$target" >"$log" 2>&1; then
    echo "fuzz_$target failed:"; tail -60 "$log"; status=1
  fi
  grep -E 'DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
done
exit $status
