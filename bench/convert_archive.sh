#!/usr/bin/env bash
# convert_archive.sh PKTCONV NEW OLD...: converts each old packet of an
# archive into the one new packet NEW, one run of PKTCONV after another, as
# a user converting an archive does; stops at the first run that fails.
set -e
pktconv=$1 new=$2
shift 2
for old in "$@"; do "$pktconv" "$old" "$new"; done
