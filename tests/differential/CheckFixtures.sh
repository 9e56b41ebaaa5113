#!/usr/bin/env bash
# Converts the files on which the Linux and the Windows builds once
# disagreed, or on which strips once differed from the whole image, and
# fails unless each gives the status and converted bytes the platform's GDI
# gave for the whole image (expected.txt, written by the Windows build with
# --strip-bytes=0): converted whole, in the usual strips, and in strips of
# one row.
#
#   CheckFixtures.sh "CONVERT" FIXTURE_FOLDER
set -uo pipefail
convert=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$fixtures" || exit 2
status=0
for strips in 0 1048576 1; do
  # A run that writes nothing must not be judged on the results of the last.
  rm -f "$work/results.txt" "$work/results-lf.txt"
  # shellcheck disable=SC2086  # the command may be an emulator and its program
  $convert --strip-bytes=$strips list.txt "$work/results.txt" </dev/null >/dev/null 2>&1
  tr -d '\r' <"$work/results.txt" >"$work/results-lf.txt"
  if ! diff expected.txt "$work/results-lf.txt"; then
    echo "strips of $strips bytes (0: whole): conversions differ from the platform's (expected.txt: <, this build: >)"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "$(wc -l <expected.txt) fixtures convert as the platform converts them, whole and in strips"
exit $status
