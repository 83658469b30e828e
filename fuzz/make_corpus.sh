#!/usr/bin/env bash
# Writes the seed corpus in fuzz/corpus/: a few small inputs per target that
# reach each kind of line, body item and packet outcome. Run from anywhere,
# after a build: fuzz_mbox's seeds are written by make_sample and pktconv
# (MAKE_SAMPLE and PKTCONV name them, build/ is where they are looked for).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")"
make_sample=$(realpath "${MAKE_SAMPLE:-../build/make_sample}")
pktconv=$(realpath "${PKTCONV:-../build/pktconv}")
rm -rf corpus
mkdir -p corpus/fuzz_condense corpus/fuzz_decode corpus/fuzz_packet corpus/fuzz_mbox \
  corpus/fuzz_site corpus/fuzz_query corpus/fuzz_html_text

# fuzz_condense: a rounds byte, then lines as a length byte and the text.
line() { printf '%b' "\\x$(printf '%02x' "${#1}")$1"; }
pltag=$'\xfe PolderLINK 3.10:'
qdtag='Via QUENDALE Bulletin Board System'
c=corpus/fuzz_condense
{ printf '\x00'; line $'abc     \x01'; line $'q   \x01'; line $' \x01'; } > $c/trailing-blanks
{ printf '\x00'; line "$pltag node"$'\x01'; line $'Larkpost 2\x01'
  line "x $qdtag"'mmm'; line $'\x01'; line $'\xfe Kipwel\x01'; line "VVVV$qdtag"; } > $c/tags
{ printf '\x00'; line 'ab=========='; line $'======\x01'; line 'xxxxx'; line $'xxxxx\x01'
  line $'\xff\xff\xff\xff\xffz'; line $'\xff\xff\xff  \x01'; line $'     \x01\x01\x01\x01\x01'; } > $c/runs
{ printf '\xff'; line "$(printf 'ab%.0s' {1..63})a"; line $'yyyyy     \x01'; } > $c/past-flushes

# fuzz_query: queries as typed, every construct of the language, and the
# bytes FTS5 and SQL would read as syntax.
q=corpus/fuzz_query
printf '%s' 'C++ OR x@y.invalid -"don'"'"'t panic" c+* from:"Alice Archer" subject:Re:' > $q/typed-words
printf '%s' 'a b OR c AND NOT d conf:"GENERAL" date:1994-03..1995 private:no -date:..1993' > $q/operators
printf '%s' 'NEAR(a b) {x} ^y col:z "a""b" '"'"'; DROP TABLE messages; -- * ? ?1 :v @v $v' > $q/syntax
printf 'a* a* a* OR a* "the rul"* M\xc3\xbcller caf\xc3\xa9 \xff\xfe' > $q/repeats-and-bytes

# fuzz_html_text: message texts of colour codes, other escapes, control
# bytes, markup and code page 437 letters, in any order.
h=corpus/fuzz_html_text
printf '\x1b[1;31mred\x1b[0m \x1b[44;37mgrey on blue\x1b[7m inverse\x1b[39;49m\x01next' > $h/colours
printf '<script>alert(1)</script> & "x" '"'"'y'"'"' </pre></span>\x1b[32m<b>' > $h/markup
printf '\x1b]0;title\x07\x1b[2J\x1b[?25l\x1b[38;5;196mx\x1b[8m\x1b\x1b[' > $h/escapes
printf 'Gr\x81\xe1e \x8e\x99\x9a \xb0\xb1\xb2\xdb\x00\x07\x0d\x7f\xff\x1b[1m\x09' > $h/code-page

# fuzz_decode: a chunk seed, then the body.
d=corpus/fuzz_decode
printf '\x00ab\xff\x00:\xff\x01t\xff\x02m\xff\x03l\xff\x10=\x01\xff\x06\x01\xff\x05\xffz' > $d/every-item
printf '\x07x\xff\x04y' > $d/bad-code
printf '\x03abc\xff' > $d/end-after-escape
printf '\x05abc\xff\x09' > $d/cut-run-code

# fuzz_packet: the .PTO's length as two bytes, low first, then .PTO and .DTO.
p=corpus/fuzz_packet
pto=../examples/SAMPLE.PTO
dto=../examples/SAMPLE.DTO
size_bytes() { printf '%b' "\\x$(printf '%02x' $(($1 & 255)))\\x$(printf '%02x' $(($1 >> 8)))"; }
n=$(stat -c %s $pto)
{ size_bytes "$n"; cat $pto $dto; } > $p/sample
{ size_bytes "$n"; cat $pto; head -c 1000 $dto; } > $p/sample-lines-cut
{ size_bytes $((n + 10)); cat $pto $dto; } > $p/sample-pointer-fragment

# fuzz_mbox and fuzz_site: a kind byte (1 old, 0 new), the pointer file's length as two
# bytes, low first, then the pointer file and the line or body file. The
# sample, old and converted, and a packet of texts that a mail reader could
# mistake: body lines beginning "From " and ">From ", control bytes in the
# names and the subject, a date that is no real date.
m=corpus/fuzz_mbox
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/quoting.txt" <<'TEXT'
@message
from: Eve\x1B[2J Mallory
to: All\x0D\x0ABcc: victim
subject: From here\x00 on
date: 13-45-94 99:99:99
nodes: A||
conference: GEN\x07ERAL
status: 4
--
From the start of a line
>From a quoted line
>>From twice, and From inside
From 
\xFE PolderLINK 3.10: A
@message
from: Bob
to: Eve
subject: Re: From here
date: 03-15-94 18:02:10
nodes: B|C|
conference: GENERAL
status: 1
--
no line end at the end\
TEXT
"$make_sample" "$work/quoting.txt" "$work/Q"
"$pktconv" ../examples/SAMPLE "$work/SAMPLE" 2>/dev/null
"$pktconv" "$work/Q" "$work/QNEW" 2>/dev/null
seed() {  # seed NAME KIND POINTERS DATA
  { printf '%b' "\\x0$2"; size_bytes "$(stat -c %s "$3")"; cat "$3" "$4"; } > $m/$1
}
seed sample-old 1 $pto $dto
seed sample-new 0 "$work/SAMPLE.PLP" "$work/SAMPLE.PLD"
seed quoting-old 1 "$work/Q.PTO" "$work/Q.DTO"
seed quoting-new 0 "$work/QNEW.PLP" "$work/QNEW.PLD"

# fuzz_site: the sample, old and converted, and a new packet of one
# conference spelt three ways and another spelt two ways (MÜNCHEN and
# München in code page 437), its fourth record all zero bytes as a crash
# leaves a record that never reached the disk.
cat > "$work/names.txt" <<'TEXT'
@message
from: Anna Alder
to: All
subject: Hello
date: 03-14-94 09:00:00
nodes: A||
conference: GENERAL
status: 0
--
hello
@message
from: Bob Baker
to: Anna Alder
subject: Re: Hello
date: 03-15-94 09:00:00
nodes: B||
conference: general
status: 1
--
hi, see http://example.invalid/a?b=1&c=2
@message
from: Carl Cole
to: All
subject: Weather
date: 03-16-94 09:00:00
nodes: C||
conference: \x20General\x20
status: 0
--
rain
@message
from: Dora Dietz
to: All
subject: Bier
date: 03-17-94 09:00:00
nodes: D||
conference: M\x9ANCHEN
status: 0
--
prost
@message
from: Emil Ernst
to: Dora Dietz
subject: Re: Bier
date: 00-00-00 00:00:00
nodes: E||
conference: M\x81nchen
status: 1
--
zum Wohl
TEXT
"$make_sample" "$work/names.txt" "$work/N"
"$pktconv" "$work/N" "$work/NNEW" 2>/dev/null
{ head -c 576 "$work/NNEW.PLP"; head -c 192 /dev/zero; tail -c +577 "$work/NNEW.PLP"; } \
  > "$work/NZERO.PLP"
s=corpus/fuzz_site
for f in sample-old sample-new quoting-new; do cp $m/$f $s/$f; done
{ printf '\x00'; size_bytes "$(stat -c %s "$work/NZERO.PLP")"; cat "$work/NZERO.PLP" "$work/NNEW.PLD"; } \
  > $s/names-and-zero-record
