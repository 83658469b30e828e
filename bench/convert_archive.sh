#!/usr/bin/env bash
# convert_archive.sh PROGRAM NEW OLD...: converts each old packet of an
# archive into the one new packet NEW, one process of PROGRAM (pktconv, or
# the floor) after another, as a user converting an archive runs pktconv;
# stops at the first run that fails.
set -e
program=$1 new=$2
shift 2
for old in "$@"; do "$program" "$old" "$new"; done
