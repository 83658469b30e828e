#!/usr/bin/env bash
# pktconv_completion_test.sh COMPLETION: the bash completion of pktconv,
# asked for each case of the table below in a scratch directory of packet
# files; the words it offers, sorted, must be those the case expects.
set -euo pipefail
export LC_ALL=C
completion=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# Old pairs in either letter case, one named like an option, new pairs, a
# name pktconv would cut at its first dot, a directory named like a packet,
# and packets one level down.
touch -- SAMPLE.PTO SAMPLE.DTO week.pto week.dto Mixed.Pto -old.PTO arch.PLP arch.PLD new.plp \
  my.archive.PTO notes.txt
mkdir dir.PTO examples && touch examples/SAMPLE.PTO examples/OUT.PLP
# shellcheck source=/dev/null
source "$completion"

failures=0
expect() {  # expect "OFFERED WORDS" WORD... (the last word is completed)
  local want=$1
  shift
  COMP_WORDS=(pktconv "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _pktconv || true  # compopt fails outside a real completion
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
  if [[ $got != "$want" ]]; then
    echo "pktconv $* -> [$got], expected [$want]"
    failures=$((failures + 1))
  fi
}

expect '-old Mixed SAMPLE dir.PTO examples week' ''
expect 'SAMPLE' S
expect 'week' w
expect 'examples' ex
expect 'examples/SAMPLE' examples/
expect 'dir.PTO' d
expect '' my
expect 'arch dir.PTO examples new' SAMPLE ''
expect 'arch' SAMPLE a
expect 'examples/OUT' week examples/
expect '' SAMPLE NEW ''
# The options, in the first word only, beside the packets that match.
expect '--help --version -old' -
expect '--help --version' --
expect '--version' --v
expect '-old' -o
expect '' SAMPLE -

[[ $failures == 0 ]]
