#!/usr/bin/env bash
# Converts the files on which the Linux and the Windows builds once
# disagreed, and fails unless each gives the status and converted bytes the
# platform's GDI gave (expected.txt, written by the Windows build).
#
#   CheckFixtures.sh "CONVERT" FIXTURE_FOLDER
set -uo pipefail
convert=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$fixtures" || exit 2
# shellcheck disable=SC2086  # the command may be an emulator and its program
$convert list.txt "$work/results.txt" </dev/null >/dev/null 2>&1
tr -d '\r' <"$work/results.txt" >"$work/results-lf.txt"
if ! diff expected.txt "$work/results-lf.txt"; then
  echo "conversions differ from the platform's (expected.txt: <, this build: >)"
  exit 1
fi
echo "$(wc -l <expected.txt) fixtures convert as the platform converts them"
