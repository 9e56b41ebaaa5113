#!/usr/bin/env bash
# The Windows build's output for scripts as shells read it: a bash command
# substitution gets the status and the report without a carriage return, and
# cmd's "for /f" takes the status line.
#
#   ShellsReadTheOutput.sh WINE WINDOWS_EXE EXAMPLES_FOLDER
set -uo pipefail
wine=$1
exe=$(realpath "$2")
examples=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples/before.bmp" "$examples/after.bmp" "$work/" && cd "$work" || exit 2

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

status=$("$wine" "$exe" -1:before -2:after -b:3 -s </dev/null 2>/dev/null)
[ "$status" = 324 ] || fail "bash read the status as '$(printf '%s' "$status" | od -c | head -1)'"
if [ "$status" -lt 0 ] 2>/dev/null; then fail "a status of 324 read as negative"; fi

report=$("$wine" "$exe" -1:before -2:after -b:3 --json </dev/null 2>/dev/null)
case $report in
  *$'\r'*) fail "the --json report holds carriage returns" ;;
  *'"status": 324,'*) ;;
  *) fail "no status in the --json report: $report" ;;
esac

windows_exe=$("$wine" winepath -w "$exe" 2>/dev/null | tr -d '\r')
read_by_cmd=$("$wine" cmd /c "for /f %s in ('$windows_exe -1:before -2:after -b:3 -s') do @echo [%s]" \
  </dev/null 2>/dev/null | tr -d '\r')
[ "$read_by_cmd" = "[324]" ] || fail "cmd's for /f read '$read_by_cmd'"

[ $failed = 0 ] && echo "bash and cmd read the status and the report"
exit $failed
