#!/usr/bin/env bash
# Runs the Linux build and the Windows build (under an emulator) on every file
# of the conformance suite, alone and paired with a 24-bit file of the same
# size, and fails unless both give the same full status (-s) and
# byte-identical difference files. Files with a 52-, 56- or 108-byte header
# are run with --read-v4 as well.
#
#   CompareWithWindowsBuild.sh LINUX_TOOL "WINDOWS_COMMAND" SUITE_FOLDER
#
# Without the suite there is nothing to compare: the test is skipped (exit
# 77), or fails where the environment variable MALVEDON_REQUIRE_SUITE is set.
set -uo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 LINUX_TOOL \"WINDOWS_COMMAND\" SUITE_FOLDER" >&2
  exit 2
fi
# Taken from the current folder before the test moves to its own.
linux=$(realpath -m "$1")
windows=$2
suite=$(realpath -m "$3")

shopt -s nullglob
suite_files=("$suite"/*/*.bmp)
shopt -u nullglob
if [ "${#suite_files[@]}" -eq 0 ]; then
  echo "no conformance suite at $suite (no .bmp files in its folders)"
  [ -n "${MALVEDON_REQUIRE_SUITE:-}" ] && exit 1
  exit 77
fi
reference=$suite/g/rgb24.bmp
if [ ! -f "$reference" ]; then
  echo "the conformance suite at $suite is incomplete: no $reference"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

# The size of a file's bitmap header, after its 14-byte file header.
header_size() {
  od -An -tu4 -j14 -N4 "$1" | tr -d ' '
}

# Each pair: first image, second image, filter width, and an option or none.
pairs=()
for f in "${suite_files[@]}"; do
  pairs+=("$f|$f|-b:1|" "$f|$reference|-b:3|" "$reference|$f|-b:0|")
  case $(header_size "$f") in
    52 | 56 | 108) pairs+=("$f|$f|-b:1|--read-v4" "$f|$reference|-b:3|--read-v4" "$reference|$f|-b:0|--read-v4") ;;
  esac
done
pairs+=("$suite/g/pal8.bmp|$suite/g/rgb16-565.bmp|-b:15" "$suite/g/pal4rle.bmp|$suite/g/rgb32bf.bmp|-b:-3")

# One emulator server for all the runs: starting and stopping one per run
# now and then loses a run.
# Started with their output going nowhere, so that they do not keep the
# test's output open after it ends.
if command -v wineserver >/dev/null; then
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
fi

# The Windows build's status; a run that printed none (a lost emulator run:
# the tool itself always prints it with -s) is tried once more.
run_windows() {
  local out
  # shellcheck disable=SC2086  # the Windows command is a command line of its own
  out=$($windows "$@" </dev/null 2>/dev/null | tr -d '\r')
  # shellcheck disable=SC2086
  [ -n "$out" ] || out=$($windows "$@" </dev/null 2>/dev/null | tr -d '\r')
  printf '%s' "$out"
}

checked=0
failed=0
for pair in "${pairs[@]}"; do
  IFS='|' read -r a b width option <<<"$pair"
  ours=$("$linux" "-1:$a" "-2:$b" "$width" ${option:+"$option"} -d:linux -s </dev/null 2>/dev/null)
  theirs=$(run_windows "-1:$a" "-2:$b" "$width" ${option:+"$option"} -d:windows -s)
  same=yes
  if [ -e linux.bmp ] || [ -e windows.bmp ]; then cmp -s linux.bmp windows.bmp || same=no; fi
  checked=$((checked + 1))
  # The tool prints its status with -s however the run ends: no status means
  # that a build did not run at all, which must not pass as agreement.
  if [ -z "$ours" ] || [ "$ours" != "$theirs" ] || [ "$same" = no ]; then
    failed=$((failed + 1))
    echo "differ: $a $b $width $option: linux $ours, windows $theirs, difference files identical: $same"
  elif [ -n "$option" ] && { [ "$ours" = -110 ] || [ "$ours" = -210 ]; }; then
    # Agreeing that the file cannot be read would compare nothing.
    failed=$((failed + 1))
    echo "not read: $a $b $width $option: $ours"
  fi
  rm -f linux.bmp windows.bmp
done
echo "$((checked - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
