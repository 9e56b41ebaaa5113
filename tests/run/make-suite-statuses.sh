#!/usr/bin/env bash
# Writes the table of what every file of the conformance suite ends in when
# compared with itself without a filter width (a run that can only end in
# -405 or a failure), one "folder/name status" line per file, for the
# end-to-end tests to pin. Run it after a change that is meant to alter one of
# these statuses, and read the difference before committing it.
#
#   tests/run/make-suite-statuses.sh [TOOL [SUITE_FOLDER]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=${1:-$root/build/malvedon}
suite=${2:-$root/../shared/bmpsuite}
for f in "$suite"/[gqb]/*.bmp; do
  printf '%s %s\n' "$(basename "$(dirname "$f")")/$(basename "$f")" \
    "$("$tool" "-1:$f" "-2:$f" -s </dev/null 2>/dev/null || true)"
done | LC_ALL=C sort >"$root/tests/run/SuiteSelfStatuses.txt"
