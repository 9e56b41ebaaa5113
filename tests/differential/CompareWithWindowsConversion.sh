#!/usr/bin/env bash
# Differential test of the conversion: generates small random BMP files, has
# the Linux build (screen device of our own) and the Windows build (the
# platform's GDI, under an emulator) load and convert each, and fails unless
# both give the same status and the same converted bytes for every file.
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

if command -v wineserver >/dev/null; then
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
fi

started=$SECONDS
"$linux" list.txt linux.txt </dev/null 2>/dev/null || { echo "the Linux conversion failed"; exit 1; }
linux_seconds=$((SECONDS - started))
# shellcheck disable=SC2086  # the Windows command is a command line of its own
$windows list.txt windows.txt </dev/null >/dev/null 2>&1
# An emulator run now and then ends before its program does: once more.
if [ "$(wc -l <windows.txt 2>/dev/null || echo 0)" -ne "$files" ]; then
  # shellcheck disable=SC2086
  $windows list.txt windows.txt </dev/null >/dev/null 2>&1
fi
windows_seconds=$((SECONDS - started - linux_seconds))
tr -d '\r' <windows.txt >windows-lf.txt

if [ "$(wc -l <linux.txt)" -ne "$files" ] || [ "$(wc -l <windows-lf.txt)" -ne "$files" ]; then
  echo "not every file was converted: $files files, linux $(wc -l <linux.txt), windows $(wc -l <windows-lf.txt)"
  exit 1
fi

paste -d'|' linux.txt windows-lf.txt | awk -F'|' '$1 != $2 { print $1 "|" $2 }' >differ.txt
failed=$(wc -l <differ.txt)
if [ "$failed" -gt 0 ]; then
  mkdir -p "$keep/linux" "$keep/windows"
  : >disagreeing.txt
  while IFS='|' read -r ours theirs; do
    name=${ours%% *}
    echo "differ: $name: linux '${ours#* }', windows '${theirs#* }'"
    cp "cases/$name" "$keep/"
    echo "cases/$name" >>disagreeing.txt
    # The first few go into the log as well, the folder may not outlive it.
    if [ "$(wc -l <disagreeing.txt)" -le 20 ]; then
      echo "base64 of $name:"
      base64 "cases/$name"
    fi
  done <differ.txt
  "$linux" disagreeing.txt "$keep/linux.txt" "$keep/linux" </dev/null 2>/dev/null
  # shellcheck disable=SC2086
  $windows disagreeing.txt "$keep/windows.txt" "$keep/windows" </dev/null >/dev/null 2>&1
  echo "the files and both conversions are in $keep"
fi
echo "$files files in $((linux_seconds + windows_seconds)) s (linux ${linux_seconds} s," \
     "windows ${windows_seconds} s): $((files - failed)) agree, $failed differ"
[ "$failed" -eq 0 ]
