#!/usr/bin/env bash
# Runs one test twice at once in one folder, as two runs of a build's tests would: it passes
# when both copies pass.
#   twice.sh COMMAND [ARGUMENT...]
set -uo pipefail

"$@" &
first=$!
"$@" &
second=$!
wait "$first"
first_status=$?
wait "$second"
second_status=$?
echo "exit statuses: $first_status and $second_status"
((first_status == 0 && second_status == 0))
