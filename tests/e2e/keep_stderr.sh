#!/usr/bin/env bash
# Runs a command with its standard error also kept in FILE, whose Windows
# name (on drive Z:, the prefix's root folder) it puts in
# MARROWIND_STDERR_FILE: under Wine every process that the command starts
# writes its debug channels there, whatever standard error it was handed.
#   keep_stderr.sh FILE COMMAND...
set -euo pipefail
file="$1"
shift
: > "$file"
export MARROWIND_STDERR_FILE="Z:${file//\//\\}"
"$@" 2> >(tee -a "$file" >&2)
