#!/usr/bin/env bash
# pktdump_completion_test.sh COMPLETION: the bash completion of pktdump,
# asked for each case of the table below in a scratch directory of packet
# files; the words it offers, sorted, must be those the case expects.
set -euo pipefail
export LC_ALL=C
completion=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
# Packets in any letter case, a name pktdump would cut at its first dot,
# a directory named like a packet, and directories holding packets.
touch SAMPLE.PTO SAMPLE.DTO arch.plp arch.PLD Mixed.Pto my.archive.PTO notes.txt mail.db
mkdir dir.PTO sub examples && touch sub/IN.DTO examples/SAMPLE.PTO
# shellcheck source=/dev/null
source "$completion"

failures=0
expect() {  # expect "OFFERED WORDS" WORD... (the last word is completed)
  local want=$1
  shift
  COMP_WORDS=(pktdump "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _pktdump || true  # compopt fails outside a real completion
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ')
  if [[ $got != "$want" ]]; then
    echo "pktdump $* -> [$got], expected [$want]"
    failures=$((failures + 1))
  fi
}

expect 'check export help list search show stats verify' ''
expect 'search show stats' s
expect '--first' --f
expect '--conference --first --help --json --keep-escapes --limit --monthly --new --no-threads --old --per-conference --quiet --raw --since --sort --tree --until --version -V -h' -
expect '--per-conference' --per
expect 'date rank' search mail.db word --sort ''
expect 'dir.PTO examples sub' export mbox --per-conference ''
expect 'Mixed SAMPLE arch dir.PTO examples sub' export mbox --per-conference sub ''
expect 'SAMPLE' export maildir --per-conference=sub S
expect '' list --conference ''
expect '' --since ''
expect 'Mixed SAMPLE arch dir.PTO examples sub' --conference GENERAL --until 1994 list ''
expect 'Mixed SAMPLE arch dir.PTO examples sub' list ''
expect 'Mixed SAMPLE arch dir.PTO examples sub' --json --old show ''
expect 'arch' check a
expect 'examples' list ex
expect 'examples/SAMPLE' show examples/
expect '' list my
expect 'examples' stats e
expect 'sub/IN' verify sub/
expect '' --first ''
expect 'SAMPLE' --first 2 verify S
expect 'html maildir mbox sqlite' export ''
expect 'html' --quiet export h
expect 'mbox' --json export mb
expect 'notes.txt' export mbox no
expect 'SAMPLE' export mbox out.mbox S
expect 'Mixed SAMPLE arch dir.PTO examples sub' export sqlite mail.db SAMPLE ''
expect 'notes.txt' search no
expect '' search mail.db ''
expect 'verify' help v
expect 'Mixed SAMPLE arch dir.PTO examples mail.db sub' stats ''
expect 'mail.db' --monthly stats m
expect 'SAMPLE' stats arch S

[[ $failures == 0 ]]
