#!/usr/bin/env bash
# Differential test of the conversion: generates small random BMP files, has
# the Linux build (screen device of our own) and the Windows build (the
# platform's GDI, under an emulator) load and convert each, and fails unless
# both give the same status and the same converted bytes for every file,
# whole or in strips, as the platform converts the whole image. The files are
# read as --read-v4 reads them, so that the 52-, 56- and 108-byte headers are
# converted too (the others read alike with or without it).
#
#   CompareWithWindowsConversion.sh LINUX_CONVERT "WINDOWS_CONVERT" MAKE_RANDOM KEEP_FOLDER
#
# One fixed seed, and one that changes from run to run (printed; set
# MALVEDON_DIFFERENTIAL_SEED to replay it). A file on which the builds
# disagree is kept in KEEP_FOLDER with both conversions, and the first 20
# are printed as base64 so that the log holds them too.
set -uo pipefail
# Taken from the current folder before the test moves to its own.
linux=$(realpath "$1")
windows=$2
make_random=$(realpath "$3")
keep=$(realpath -m "$4")
fixed_seed=20261223
fixed_count=${MALVEDON_DIFFERENTIAL_FIXED_COUNT:-3000}
changing_seed=${MALVEDON_DIFFERENTIAL_SEED:-$(( $(date +%s) % 1000000007 ))}
changing_count=${MALVEDON_DIFFERENTIAL_COUNT:-5000}
echo "seeds: $fixed_seed ($fixed_count files), $changing_seed ($changing_count files);" \
     "replay with MALVEDON_DIFFERENTIAL_SEED=$changing_seed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
mkdir cases
"$make_random" "$fixed_seed" "$fixed_count" cases || exit 2
"$make_random" "$changing_seed" "$changing_count" cases || exit 2
cat "cases/list-$fixed_seed.txt" "cases/list-$changing_seed.txt" >list.txt
files=$(wc -l <list.txt)
if [ "$files" -eq 0 ]; then
  echo "no files generated: nothing to compare"
  exit 1
fi

if command -v wineserver >/dev/null; then
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
fi

# Windows converts each file whole, as the platform is given a whole image
# (the reference), and in its usual strips; Linux in its usual strips and in
# strips of one row. All four must agree.
started=$SECONDS
# Converts the list with `$1` (a command line) and strips of `$2` bytes into
# `$3`, with line feeds; an emulator run now and then ends before its
# program does, so once more when lines are missing.
convert() {
  # shellcheck disable=SC2086  # the command is a command line of its own
  $1 --strip-bytes="$2" --read-v4 list.txt "$3.raw" </dev/null >/dev/null 2>&1
  if [ "$(wc -l <"$3.raw" 2>/dev/null || echo 0)" -ne "$files" ]; then
    # shellcheck disable=SC2086
    $1 --strip-bytes="$2" --read-v4 list.txt "$3.raw" </dev/null >/dev/null 2>&1
  fi
  tr -d '\r' <"$3.raw" >"$3"
}
convert "$linux" 1048576 linux.txt
convert "$linux" 1 linux-rows.txt
linux_seconds=$((SECONDS - started))
convert "$windows" 0 windows-whole.txt
convert "$windows" 1048576 windows.txt
windows_seconds=$((SECONDS - started - linux_seconds))

# A conversion that did not run leaves no result at all, which must fail
# here rather than compare as nothing to disagree on.
for result in linux.txt linux-rows.txt windows-whole.txt windows.txt; do
  lines=0
  [ -f "$result" ] && lines=$(wc -l <"$result")
  if [ "$lines" -ne "$files" ]; then
    echo "not every file was converted: $files files, $result has $lines"
    exit 1
  fi
done

# Each line: the reference's result, then every other result that differs.
paste -d'|' windows-whole.txt linux.txt linux-rows.txt windows.txt |
  awk -F'|' '$1 != $2 || $1 != $3 || $1 != $4 { print }' >differ.txt
failed=$(wc -l <differ.txt)
if [ "$failed" -gt 0 ]; then
  mkdir -p "$keep/linux" "$keep/windows"
  : >disagreeing.txt
  while IFS='|' read -r whole ours rows theirs; do
    name=${whole%% *}
    echo "differ: $name: windows whole '${whole#* }', linux '${ours#* }', linux in rows '${rows#* }'," \
         "windows in strips '${theirs#* }'"
    cp "cases/$name" "$keep/"
    echo "cases/$name" >>disagreeing.txt
    # The first few go into the log as well, the folder may not outlive it.
    if [ "$(wc -l <disagreeing.txt)" -le 20 ]; then
      echo "base64 of $name:"
      base64 "cases/$name"
    fi
  done <differ.txt
  "$linux" --read-v4 disagreeing.txt "$keep/linux.txt" "$keep/linux" </dev/null 2>/dev/null
  # shellcheck disable=SC2086
  $windows --strip-bytes=0 --read-v4 disagreeing.txt "$keep/windows.txt" "$keep/windows" </dev/null >/dev/null 2>&1
  echo "the files and both conversions (the Windows one whole) are in $keep"
fi
echo "$files files in $((linux_seconds + windows_seconds)) s (linux ${linux_seconds} s," \
     "windows ${windows_seconds} s): $((files - failed)) agree, $failed differ"
[ "$failed" -eq 0 ]
