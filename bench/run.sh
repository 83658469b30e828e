#!/usr/bin/env bash
# make bench: times the converter against yardsticks that do what it must,
# each figure beside its target.
#
# Builds pktconv, pktdump, make_bench_packet, copy_through and floor in the
# build users get (BENCH_BUILD, default build/, the folder of make run,
# make install and make package, in its default build type), installs
# hyperfine, GNU time and the fortune texts when they are missing, writes the
# benchmark packets once (cached in BENCH_BUILD/bench-data, rewritten when
# the generator or the texts change), and then measures:
#   - the archive (20 in-order packets): the converter run once per packet
#     into one new packet (convert_archive.sh), side by side with the floor
#     run the same way, each from a fresh, empty new packet;
#   - the full packet (100,000 messages): converter and copy-through side by
#     side with hyperfine, each run from a fresh, empty new packet;
#   - a ten-message packet, converter and copy-through side by side;
#   - peak resident memory of the converter on the full packet, a tenth of
#     it, the ten-message packet and an archive packet (/usr/bin/time -v);
#   - pktdump export html of the full packet against export mbox (target:
#     at most 3 times its time), and the website export's peak resident
#     memory (target: under 256 MB), its search index included;
#   - pktdump search on a database of the full packet (export sqlite, made
#     once and cached beside the packet): queries of each kind, each to
#     answer well under a second;
#   - export mbox of the full packet against cat writing the same mbox
#     (target: at most 5 times; also against the copy flushed, as the
#     export flushes the mbox), and export sqlite against sqlite3 loading
#     the same rows into the same tables and indexing them once (target: at
#     most 1.3 times);
#   - pktdump export maildir of the full packet against the same export
#     with its flushes made no-ops by eatmydata (target: at most 2.5 times
#     its time);
#   - reply trees: the share of replies given the right parent in a
#     generated archive of quoting conversations (make_reply_archive, 2,000
#     conversations, scored by reply_share.py; target: at least 95%), and
#     what finding the parents costs export mbox of the full packet (its
#     time and peak memory against --no-threads);
#   - an archive as a board keeps it (make_reply_archive --weeks: 34 weekly
#     packets of about 3,000 messages in 30 conferences, a 35th to add):
#     export mbox against dd conv=fdatasync of the same mbox (target: at
#     most 2 times), export sqlite of 34 weeks against 10 (at most 3.9
#     times), export html against export mbox (at most 4 times, peak
#     512 MB), adding the 35th week to the site (at most 0.15 of a fresh
#     export), the site's bytes against the mbox's (at most twice), and
#     pktdump search of each kind (at most 3 times a rare word) against mu
#     find for a common word and a prefix (no slower), with peak memory.
# The floor and the copy-through flush both new files at the end of each
# packet, body then pointers, as the converter does.
# Knobs: BENCH_RUNS (default 10), BENCH_WARMUP (2), BENCH_SMALL_RUNS (200),
# BENCH_PACKETS (20, packets in the archive), BENCH_EXPORT_RUNS (3).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BENCH_BUILD:-$ROOT/build}
case $BUILD in /*) ;; *) BUILD=$ROOT/$BUILD ;; esac
RUNS=${BENCH_RUNS:-10}
WARMUP=${BENCH_WARMUP:-2}
SMALL_RUNS=${BENCH_SMALL_RUNS:-200}
PACKETS=${BENCH_PACKETS:-20}
TEXTS=/usr/share/games/fortunes

# --- tools -----------------------------------------------------------------
# fortunes-min brings the file "fortunes", fortunes the other texts.
"$ROOT/cmake/need-packages" cmake make g++ libsqlite3-dev nettle-dev \
  hyperfine time fortunes-min fortunes sqlite3 eatmydata maildir-utils

# --- build -----------------------------------------------------------------
# Configured as make configures it when it has no build system yet; one
# that has is taken as it is, tests and all.
if [ ! -f "$BUILD/cmake_install.cmake" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DPKT_BUILD_TESTS=OFF >/dev/null
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
[ "$build_type" = Release ] ||
  echo "bench: $BUILD is a $build_type build, not the Release build users get" >&2
cmake --build "$BUILD" -j "$(nproc)" --target pktconv pktdump make_bench_packet copy_through floor \
  make_reply_archive >/dev/null

PKTCONV=$BUILD/pktconv
PKTDUMP=$BUILD/pktdump
COPY=$BUILD/copy_through
GEN=$BUILD/make_bench_packet
FLOOR=$BUILD/floor
ARCHIVE_RUN=$ROOT/bench/convert_archive.sh

# --- data, written once ----------------------------------------------------
DATA=$BUILD/bench-data
OUT=$BUILD/bench-out
mkdir -p "$DATA/archive" "$OUT"
texts_id=$(find "$TEXTS" -maxdepth 1 -type f -printf '%f %s\n' | sort | sha256sum | cut -c1-16)
gen_id=$(sha256sum "$GEN" | cut -c1-16)

# generate NAME ARGS...: DATA/NAME.PTO and .DTO, and the generator's summary
# in DATA/NAME.stats; kept while the generator, its arguments and the texts
# are the same.
generate() {
  local name=$1; shift
  local stamp="$gen_id $texts_id $*"
  if [ -f "$DATA/$name.stats" ] && [ "$(cat "$DATA/$name.stamp" 2>/dev/null)" = "$stamp" ]; then
    return
  fi
  echo "bench: writing the $name packet"
  "$GEN" --text "$TEXTS" "$@" "$DATA/$name" >"$DATA/$name.stats"
  echo "$stamp" >"$DATA/$name.stamp"
}
generate FULL --messages 100000 --records 130000 --seed 1
generate TENTH --messages 10000 --records 13000 --seed 1
generate SMALL --messages 10 --records 400 --seed 1
# The archive: in-order packets, one a seed, as full as WHERE allows.
archive=()
for ((i = 1; i <= PACKETS; i++)); do
  name=archive/P$(printf %02d "$i")
  generate "$name" --in-order --seed "$i"
  archive+=("$DATA/$name")
done

stat_of() { awk -F= -v k="$2" '$1 == k { print $2 }' "$DATA/$1.stats"; }
# archive_sum KEY: a summary figure added up over the archive's packets.
archive_sum() {
  cat "$DATA"/archive/P*.stats | awk -F= -v k="$1" '$1 == k { n += $2 } END { print n }'
}

# --- timing ----------------------------------------------------------------
# hyperfine runs the programs without a shell (-N) and sends their standard
# output and error (the running count) to /dev/null.
csv_field() {  # csv_field FILE NAME COLUMN: a column of a hyperfine CSV row
  awk -F, -v n="$2" -v c="$3" '
    NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
    $1 == n { print $(col[c]) }' "$1"
}

echo
echo "== archive ($PACKETS in-order packets, one process each): converter vs floor"
hyperfine -N --warmup "$WARMUP" --runs "$RUNS" \
  --prepare "rm -f $OUT/ARCH.PLP $OUT/ARCH.PLD $OUT/FLOOR.PLP $OUT/FLOOR.PLD" \
  --export-csv "$OUT/archive.csv" \
  -n converter "bash $ARCHIVE_RUN $PKTCONV $OUT/ARCH ${archive[*]}" \
  -n floor "bash $ARCHIVE_RUN $FLOOR $OUT/FLOOR ${archive[*]}"

echo
echo "== full packet: converter vs copy-through"
hyperfine -N --warmup "$WARMUP" --runs "$RUNS" \
  --prepare "rm -f $OUT/NEW.PLP $OUT/NEW.PLD $OUT/COPY.PLP $OUT/COPY.PLD" \
  --export-csv "$OUT/full.csv" \
  -n converter "$PKTCONV $DATA/FULL $OUT/NEW" \
  -n baseline "$COPY $DATA/FULL $OUT/COPY"

echo
echo "== ten-message packet: converter vs copy-through"
hyperfine -N --warmup 20 --runs "$SMALL_RUNS" \
  --prepare "rm -f $OUT/SMALL.PLP $OUT/SMALL.PLD $OUT/SMALLCOPY.PLP $OUT/SMALLCOPY.PLD" \
  --export-csv "$OUT/small.csv" \
  -n converter-10 "$PKTCONV $DATA/SMALL $OUT/SMALL" \
  -n copy-10 "$COPY $DATA/SMALL $OUT/SMALLCOPY"

# The database of the full packet, made again when the packet is.
DB=$DATA/FULL.db
if [ ! -f "$DB" ] || [ "$(cat "$DATA/FULL.db.stamp" 2>/dev/null)" != "$(cat "$DATA/FULL.stamp")" ]; then
  echo "bench: exporting the full packet into $DB"
  rm -f "$DB" "$DB-journal" "$DB-wal" "$DB-shm"
  "$PKTDUMP" export sqlite "$DB" "$DATA/FULL"
  cp "$DATA/FULL.stamp" "$DATA/FULL.db.stamp"
fi
# A query of the most words a search takes, none of them in the texts.
bound_query=$(for ((i = 1; i < 256; i++)); do printf 'zzq%d OR ' "$i"; done; printf zzq)
# The prefix that begins the most words, 256 times: refused before the
# index reads them (it took minutes when it was read).
prefix_query=$(for ((i = 0; i < 256; i++)); do printf 'a* '; done)
# name|query|options: a word in nearly every message, a rarer one, a
# phrase, a prefix, a word with punctuation, fields and filters, the newest
# first, the longest query there may be, and one refused for its prefixes.
searches=(
  "common|the|"
  "word|computer|"
  "phrase|\"the computer\"|"
  "prefix|comp*|"
  "punctuated|don't|"
  "fields|from:kees subject:re|"
  "filters|conf:humor date:1994-03..1994-06 private:no|"
  "by-date|computer|--sort date"
  "all-words|$bound_query|"
  "prefixes|$prefix_query|"
)
search_commands=()
for s in "${searches[@]}"; do
  IFS='|' read -r name query options <<<"$s"
  # hyperfine -N splits a command as a shell would: the query in single
  # quotes, its own single quotes closed and escaped.
  search_commands+=(-n "search-$name" "$PKTDUMP search $options $DB '${query//\'/\'\\\'\'}'")
done
echo
echo "== search on the full packet's database"
hyperfine -N -i --warmup "$WARMUP" --runs "$RUNS" --export-csv "$OUT/search.csv" \
  "${search_commands[@]}"

# peak_rss PACKET: the converter's maximum resident set size in KiB.
peak_rss() {
  rm -f "$OUT/RSS.PLP" "$OUT/RSS.PLD"
  /usr/bin/time -v -o "$OUT/rss.txt" "$PKTCONV" "$DATA/$1" "$OUT/RSS" 2>/dev/null >/dev/null
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$OUT/rss.txt"
}
rss_full=$(peak_rss FULL)
rss_tenth=$(peak_rss TENTH)
rss_small=$(peak_rss SMALL)
rss_archive=$(peak_rss archive/P01)
rm -f "$OUT/RSS.PLP" "$OUT/RSS.PLD"
/usr/bin/time -v -o "$OUT/rss.txt" "$COPY" "$DATA/FULL" "$OUT/RSS" 2>/dev/null >/dev/null
rss_copy=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$OUT/rss.txt")
rm -f "$OUT/RSS.PLP" "$OUT/RSS.PLD"

# --- summary ---------------------------------------------------------------
messages=$(stat_of FULL messages)
line_records=$(stat_of FULL line_records)
addressable=$(stat_of FULL addressable_records)
records_read=$(stat_of FULL records_read)
bytes_read=$(stat_of FULL line_bytes_read)
pto=$(stat_of FULL pto_bytes)
dto=$(stat_of FULL dto_bytes)

a_messages=$(archive_sum messages)
a_dto=$(archive_sum dto_bytes)
a_pto=$(archive_sum pto_bytes)

A=$OUT/archive.csv F=$OUT/full.csv S=$OUT/small.csv
a_med=$(csv_field "$A" converter median) a_min=$(csv_field "$A" converter min)
a_max=$(csv_field "$A" converter max) a_sd=$(csv_field "$A" converter stddev)
f_med=$(csv_field "$A" floor median) f_min=$(csv_field "$A" floor min)
f_max=$(csv_field "$A" floor max) f_sd=$(csv_field "$A" floor stddev)
c_med=$(csv_field "$F" converter median) c_min=$(csv_field "$F" converter min)
c_max=$(csv_field "$F" converter max) c_sd=$(csv_field "$F" converter stddev)
b_med=$(csv_field "$F" baseline median) b_min=$(csv_field "$F" baseline min)
b_max=$(csv_field "$F" baseline max) b_sd=$(csv_field "$F" baseline stddev)
s_med=$(csv_field "$S" converter-10 median) s_min=$(csv_field "$S" converter-10 min)
s_max=$(csv_field "$S" converter-10 max)
t_med=$(csv_field "$S" copy-10 median) t_min=$(csv_field "$S" copy-10 min)
t_max=$(csv_field "$S" copy-10 max)

condenser="real"
[ -f "$ROOT/src/run/zz_stub_local.cc" ] && condenser="LOCAL STUB (zz_stub_local.cc): converter figures are meaningless"

awk -v messages="$messages" -v lines="$line_records" -v addr="$addressable" \
    -v rread="$records_read" -v bread="$bytes_read" -v pto="$pto" -v dto="$dto" \
    -v packets="$PACKETS" -v a_messages="$a_messages" -v a_dto="$a_dto" -v a_pto="$a_pto" \
    -v a_med="$a_med" -v a_min="$a_min" -v a_max="$a_max" -v a_sd="$a_sd" \
    -v f_med="$f_med" -v f_min="$f_min" -v f_max="$f_max" -v f_sd="$f_sd" \
    -v c_med="$c_med" -v c_min="$c_min" -v c_max="$c_max" -v c_sd="$c_sd" \
    -v b_med="$b_med" -v b_min="$b_min" -v b_max="$b_max" -v b_sd="$b_sd" \
    -v s_med="$s_med" -v s_min="$s_min" -v s_max="$s_max" \
    -v t_med="$t_med" -v t_min="$t_min" -v t_max="$t_max" \
    -v rss_full="$rss_full" -v rss_tenth="$rss_tenth" -v rss_copy="$rss_copy" \
    -v rss_small="$rss_small" -v rss_archive="$rss_archive" \
    -v runs="$RUNS" -v small_runs="$SMALL_RUNS" -v condenser="$condenser" \
    -v build_type="$build_type" '
function verdict(ok) { return ok ? "met" : "NOT met" }
BEGIN {
  archive_ratio = a_med / f_med
  ratio = c_med / b_med
  rss_max = rss_full
  if (rss_tenth > rss_max) rss_max = rss_tenth
  if (rss_small > rss_max) rss_max = rss_small
  if (rss_archive > rss_max) rss_max = rss_archive
  small_ratio = s_med / t_med
  print ""
  print "== pktconv benchmark (condenser: " condenser "; " build_type " build)"
  print "   floor and copy-through flush both new files at the end of each packet, as the converter does"
  print "-- archive: " packets " in-order packets converted one process after another into one new packet"
  printf "input:        %.1f MB (.PTO %.1f MB + .DTO %.1f MB), %d messages\n", (a_pto + a_dto) / 1e6, a_pto / 1e6, a_dto / 1e6, a_messages
  printf "converter:    median %.3f s  (min %.3f, max %.3f, stddev %.3f; %d runs)\n", a_med, a_min, a_max, a_sd, runs
  printf "floor:        median %.3f s  (min %.3f, max %.3f, stddev %.3f; %d runs)\n", f_med, f_min, f_max, f_sd, runs
  printf "ratio:        converter / durable floor = %.2f  (target <= 1.5: %s)\n", archive_ratio, verdict(archive_ratio <= 1.5)
  printf "throughput:   %.0f MB/s of line records, %.0f messages/s\n", a_dto / 1e6 / a_med, a_messages / a_med
  print "-- full packet: shared, overlapping ranges"
  printf "input:        %.1f MB (.PTO %.1f MB + .DTO %.1f MB)\n", (pto + dto) / 1e6, pto / 1e6, dto / 1e6
  printf "messages:     %d\n", messages
  printf "line records: %d in the line file, %d of them addressable (WHERE < 65536)\n", lines, addr
  printf "records read: %d (%.1f MB = RECORDS x 128 summed over all messages;\n", rread, bread / 1e6
  printf "              ranges overlap, so this counts shared records once per message)\n"
  printf "converter:    median %.3f s  (min %.3f, max %.3f, stddev %.3f; %d runs)\n", c_med, c_min, c_max, c_sd, runs
  printf "copy-through: median %.3f s  (min %.3f, max %.3f, stddev %.3f; %d runs)\n", b_med, b_min, b_max, b_sd, runs
  printf "ratio:        converter / durable copy-through = %.2f  (target <= 0.75: %s)\n", ratio, verdict(ratio <= 0.75)
  printf "throughput:   %.0f MB/s of line records read, %.0f messages/s\n", bread / 1e6 / c_med, messages / c_med
  printf "ten messages: median %.2f ms (min %.2f, max %.2f) vs copy-through %.2f ms (min %.2f, max %.2f), %d runs\n", s_med * 1e3, s_min * 1e3, s_max * 1e3, t_med * 1e3, t_min * 1e3, t_max * 1e3, small_runs
  printf "              ratio converter / durable copy-through = %.2f  (target <= 1.1: %s)\n", small_ratio, verdict(small_ratio <= 1.1)
  print "-- peak resident memory of the converter"
  printf "peak RSS:     full %d KiB, tenth %d KiB, ten messages %d KiB, archive packet %d KiB\n", rss_full, rss_tenth, rss_small, rss_archive
  printf "              largest %d KiB  (target <= 32 MB on any packet: %s)\n", rss_max, verdict(rss_max <= 32768)
  printf "              (copy-through on the full packet: %d KiB)\n", rss_copy
}'

# -- search: each query's median, against the second it must stay well under.
echo "-- search: $(stat_of FULL messages) messages in $(($(stat -c %s "$DB") / 1000000)) MB of database"
for s in "${searches[@]}"; do
  IFS='|' read -r name query options <<<"$s"
  csv_field "$OUT/search.csv" "search-$name" median |
    awk -v n="$name" '{ printf "search %-11s median %4.0f ms  (target < 1 s: %s)\n", n ":", $1 * 1e3, $1 < 1 ? "met" : "NOT met" }'
done

# --- the website export ------------------------------------------------------
EXPORT_RUNS=${BENCH_EXPORT_RUNS:-3}
echo
echo "== full packet: pktdump export html vs export mbox"
hyperfine -N --runs "$EXPORT_RUNS" \
  --prepare "rm -rf $OUT/site $OUT/full.mbox" \
  --export-csv "$OUT/export.csv" \
  -n mbox "env PATH=/usr/bin:/bin $PKTDUMP export mbox $OUT/full.mbox $DATA/FULL" \
  -n html "env PATH=/usr/bin:/bin $PKTDUMP export html $OUT/site $DATA/FULL"
rm -rf "$OUT/site"
env PATH=/usr/bin:/bin /usr/bin/time -v -o "$OUT/rss.txt" "$PKTDUMP" export html "$OUT/site" \
  "$DATA/FULL" 2>/dev/null >/dev/null
rss_html=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$OUT/rss.txt")
site_files=$(find "$OUT/site" -type f | wc -l)
rm -rf "$OUT/site" "$OUT/full.mbox"
E=$OUT/export.csv
awk -v m="$(csv_field "$E" mbox median)" -v h="$(csv_field "$E" html median)" \
    -v hmin="$(csv_field "$E" html min)" -v hmax="$(csv_field "$E" html max)" \
    -v rss="$rss_html" -v files="$site_files" -v runs="$EXPORT_RUNS" '
BEGIN {
  ratio = h / m
  print ""
  print "-- pktdump export of the full packet (" runs " runs)"
  printf "export mbox:  median %.2f s\n", m
  printf "export html:  median %.2f s (min %.2f, max %.2f), %d files\n", h, hmin, hmax, files
  printf "ratio:        html / mbox = %.2f  (target <= 3: %s)\n", ratio, ratio <= 3 ? "met" : "NOT met"
  printf "peak RSS:     export html %d KiB  (target < 256 MB: %s)\n", rss, rss < 256 * 1024 ? "met" : "NOT met"
}'

# --- mbox and SQLite against the plain tools ----------------------------------
# export mbox against cat writing the same mbox; export sqlite against
# sqlite3 itself loading the same rows into the same tables (no triggers)
# and filling the full-text index once, in one transaction, as the export
# does for a packet.
rm -f "$OUT/full.mbox"
"$PKTDUMP" export mbox "$OUT/full.mbox" "$DATA/FULL" >/dev/null
{
  echo "PRAGMA journal_mode=WAL;"
  sqlite3 "$DB" "SELECT sql || ';' FROM sqlite_master WHERE sql IS NOT NULL
    AND type IN ('table', 'index') AND name <> 'index_state'
    AND name NOT LIKE 'messages_fts_%' ORDER BY rowid"
  echo "BEGIN;"
  sqlite3 "$DB" ".mode insert packets" "SELECT * FROM packets"
  sqlite3 "$DB" ".mode insert messages" "SELECT * FROM messages"
  echo "INSERT INTO messages_fts(rowid, from_name, to_name, subject, conference, text)"
  echo "  SELECT id, from_name, to_name, subject, conference, text FROM messages;"
  echo "COMMIT;"
} >"$OUT/load.sql"
echo
echo "== full packet: export mbox vs cat, export sqlite vs sqlite3"
hyperfine -N --runs "$EXPORT_RUNS" \
  --prepare "rm -f $OUT/m.mbox $OUT/cat.mbox $OUT/s.db $OUT/s.db-wal $OUT/s.db-shm $OUT/y.db $OUT/y.db-wal $OUT/y.db-shm" \
  --export-csv "$OUT/tools.csv" \
  -n mbox "$PKTDUMP export mbox $OUT/m.mbox $DATA/FULL" \
  -n cat "sh -c 'cat $OUT/full.mbox >$OUT/cat.mbox'" \
  -n cat-flushed "dd if=$OUT/full.mbox of=$OUT/cat.mbox bs=1M conv=fdatasync status=none" \
  -n sqlite "$PKTDUMP export sqlite $OUT/s.db $DATA/FULL" \
  -n sqlite3 "sh -c 'sqlite3 $OUT/y.db <$OUT/load.sql'"
rm -f "$OUT"/m.mbox "$OUT"/cat.mbox "$OUT"/full.mbox "$OUT"/load.sql "$OUT"/[sy].db*
T=$OUT/tools.csv
awk -v m="$(csv_field "$T" mbox median)" -v c="$(csv_field "$T" cat median)" \
    -v d="$(csv_field "$T" cat-flushed median)" \
    -v s="$(csv_field "$T" sqlite median)" -v q="$(csv_field "$T" sqlite3 median)" '
BEGIN {
  print ""
  printf "export mbox:  median %.2f s, cat %.2f s: ratio %.2f  (target <= 5: %s)\n", m, c, m / c, m / c <= 5 ? "met" : "NOT met"
  printf "              the export flushes the mbox; cat flushed too (dd conv=fdatasync) %.2f s: ratio %.2f\n", d, m / d
  printf "export sqlite: median %.2f s, sqlite3 %.2f s: ratio %.2f  (target <= 1.3: %s)\n", s, q, s / q, s / q <= 1.3 ? "met" : "NOT met"
}'

# --- the Maildir export --------------------------------------------------------
echo
echo "== full packet: pktdump export maildir, durable vs flushes made no-ops"
hyperfine -N --runs "$EXPORT_RUNS" \
  --prepare "rm -rf $OUT/maildir" \
  --export-csv "$OUT/maildir.csv" \
  -n maildir "$PKTDUMP export maildir $OUT/maildir $DATA/FULL" \
  -n maildir-eatmydata "eatmydata $PKTDUMP export maildir $OUT/maildir $DATA/FULL"
rm -rf "$OUT/maildir"
M=$OUT/maildir.csv
awk -v d="$(csv_field "$M" maildir median)" -v e="$(csv_field "$M" maildir-eatmydata median)" \
    -v dmin="$(csv_field "$M" maildir min)" -v dmax="$(csv_field "$M" maildir max)" \
    -v runs="$EXPORT_RUNS" '
BEGIN {
  ratio = d / e
  print ""
  print "-- pktdump export maildir of the full packet (" runs " runs)"
  printf "durable:      median %.2f s (min %.2f, max %.2f)\n", d, dmin, dmax
  printf "no flushes:   median %.2f s (eatmydata)\n", e
  printf "ratio:        durable / no flushes = %.2f  (target <= 2.5: %s)\n", ratio, ratio <= 2.5 ? "met" : "NOT met"
}'

# --- reply trees ---------------------------------------------------------------
# The share of replies whose In-Reply-To: names the parent they answer, in
# an archive of conversations whose replies quote (or address) known
# parents; then what finding the parents adds to export mbox of the full
# packet, against the same export without threads.
REPLIES=$DATA/replies
mkdir -p "$REPLIES"
reply_id="$(sha256sum "$BUILD/make_reply_archive" | cut -c1-16)"
if [ "$(cat "$REPLIES/stamp" 2>/dev/null)" != "$reply_id" ]; then
  echo "bench: writing the reply archive"
  rm -f "$REPLIES"/R*
  "$BUILD/make_reply_archive" --conversations 2000 --seed 1 "$REPLIES/R" >"$REPLIES/stats"
  echo "$reply_id" >"$REPLIES/stamp"
fi
rm -f "$OUT/replies.mbox"
"$PKTDUMP" export mbox "$OUT/replies.mbox" "$REPLIES"/R[0-9]*.PTO >/dev/null
python3 "$ROOT/bench/reply_share.py" "$OUT/replies.mbox" "$REPLIES/R.parents" >"$OUT/replies.txt"
rm -f "$OUT/replies.mbox"
echo
echo "== full packet: export mbox with reply trees vs --no-threads"
hyperfine -N --runs "$EXPORT_RUNS" \
  --prepare "rm -f $OUT/t.mbox" \
  --export-csv "$OUT/trees.csv" \
  -n trees "$PKTDUMP export mbox $OUT/t.mbox $DATA/FULL" \
  -n flat "$PKTDUMP export --no-threads mbox $OUT/t.mbox $DATA/FULL"
rss_of() {  # rss_of ARGS...: peak resident memory of pktdump ARGS, in KiB
  rm -f "$OUT/t.mbox"
  /usr/bin/time -v -o "$OUT/rss.txt" "$PKTDUMP" "$@" >/dev/null 2>&1
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$OUT/rss.txt"
}
rss_trees=$(rss_of export mbox "$OUT/t.mbox" "$DATA/FULL")
rss_flat=$(rss_of export --no-threads mbox "$OUT/t.mbox" "$DATA/FULL")
rm -f "$OUT/t.mbox"
R=$OUT/trees.csv
awk -F= -v t="$(csv_field "$R" trees median)" -v f="$(csv_field "$R" flat median)" \
    -v rt="$rss_trees" -v rf="$rss_flat" -v messages="$(awk -F= '$1 == "messages" { print $2 }' "$REPLIES/stats")" '
{ v[$1] = $2 }
END {
  print ""
  print "-- reply trees"
  printf "parents:      %d of %d replies right in %d messages: %.1f%%  (target >= 95%%: %s)\n", v["right"], v["replies"], messages, v["share"] * 100, (v["share"] >= 0.95 ? "met" : "NOT met")
  printf "export mbox:  full packet %.2f s with trees, %.2f s without: ratio %.2f\n", t, f, t / f
  printf "peak RSS:     %d KiB with trees, %d KiB without\n", rt, rf
}' "$OUT/replies.txt"

# --- an archive as a board keeps it ------------------------------------------
# 35 weekly packets of about 3,000 messages in 30 conferences, each message's
# lines its own, conversations of a few weeks whose replies quote
# (make_reply_archive --weeks); the archive is the first 34 weeks, the 35th
# is the week added to its website. Exports and queries side by side with
# the plain tools; each export timed once (GNU time: seconds and peak
# memory), export mbox and dd with hyperfine. The Maildir and mu's index of
# it are made once and kept beside the packets.
WEEKS=$DATA/weeks
mkdir -p "$WEEKS"
if [ "$(cat "$WEEKS/stamp" 2>/dev/null)" != "$reply_id" ]; then
  echo "bench: writing the weekly archive"
  rm -rf "$WEEKS"/W* "$WEEKS/maildir" "$WEEKS/mu"
  "$BUILD/make_reply_archive" --weeks 35 --per-week 3000 --conferences 30 --seed 1 \
    "$WEEKS/W" >"$WEEKS/stats"
  echo "$reply_id" >"$WEEKS/stamp"
fi
weeks10=() weeks34=()
for ((i = 1; i <= 34; i++)); do
  packet=$WEEKS/W$(printf %02d "$i").PTO
  ((i <= 10)) && weeks10+=("$packet")
  weeks34+=("$packet")
done
week35=$WEEKS/W35.PTO
if [ ! -f "$WEEKS/mu/stamp" ]; then
  echo "bench: exporting the weekly archive to a Maildir and indexing it with mu"
  rm -rf "$WEEKS/maildir" "$WEEKS/mu"
  "$PKTDUMP" export maildir "$WEEKS/maildir" "${weeks34[@]}" >/dev/null
  mu init --maildir="$WEEKS/maildir" --muhome="$WEEKS/mu" >/dev/null
  mu index --muhome="$WEEKS/mu" >/dev/null
  touch "$WEEKS/mu/stamp"
fi

# timed NAME COMMAND...: one run under GNU time, "seconds KiB" in OUT/NAME.time.
timed() {
  local name=$1; shift
  env PATH=/usr/bin:/bin /usr/bin/time -f '%e %M' -o "$OUT/$name.time" "$@" >/dev/null 2>&1
}
time_of() { cut -d' ' -f1 "$OUT/$1.time"; }
rss_in() { cut -d' ' -f2 "$OUT/$1.time"; }

echo
echo "== weekly archive (34 weeks): export mbox vs dd conv=fdatasync"
rm -f "$OUT/weeks.mbox"
timed w-mbox "$PKTDUMP" export mbox "$OUT/weeks.mbox" "${weeks34[@]}"
hyperfine -N --runs "$EXPORT_RUNS" \
  --prepare "rm -f $OUT/w.mbox $OUT/dd.mbox" \
  --export-csv "$OUT/weeks-mbox.csv" \
  -n mbox "$PKTDUMP export mbox $OUT/w.mbox ${weeks34[*]}" \
  -n dd "dd if=$OUT/weeks.mbox of=$OUT/dd.mbox bs=1M conv=fdatasync status=none"
rm -f "$OUT/w.mbox" "$OUT/dd.mbox"
mbox_bytes=$(stat -c %s "$OUT/weeks.mbox")
rm -f "$OUT/weeks.mbox"

rm -f "$OUT"/w10.db* "$OUT"/w34.db*
timed w-sqlite10 "$PKTDUMP" export sqlite "$OUT/w10.db" "${weeks10[@]}"
timed w-sqlite34 "$PKTDUMP" export sqlite "$OUT/w34.db" "${weeks34[@]}"
rm -f "$OUT"/w10.db*
rm -rf "$OUT/wsite"
timed w-html "$PKTDUMP" export html "$OUT/wsite" "${weeks34[@]}"
# What is published: every file of the site but its index (the store the
# pages are written from, which a server need not serve).
site_bytes=$(($(du -sb "$OUT/wsite" | cut -f1) - $(stat -c %s "$OUT/wsite/pktdump-site.sqlite")))
timed w-html-add "$PKTDUMP" export html "$OUT/wsite" "$week35"
rm -rf "$OUT/wsite"

# name|query: the subject's conversation number (in a dozen messages), a
# word in nearly every message, a prefix, a phrase, an author.
week_searches=(
  "rare|1234"
  "common|the"
  "prefix|mod*"
  "phrase|\"the modem\""
  "author|from:kees"
)
week_commands=()
for s in "${week_searches[@]}"; do
  IFS='|' read -r name query <<<"$s"
  week_commands+=(-n "$name" "$PKTDUMP search $OUT/w34.db '$query'")
  timed "w-search-$name" "$PKTDUMP" search "$OUT/w34.db" "$query"
done
week_commands+=(-n mu-common "mu find --muhome=$WEEKS/mu --maxnum=20 the")
week_commands+=(-n mu-prefix "mu find --muhome=$WEEKS/mu --maxnum=20 'mod*'")
timed w-mu-common mu find --muhome="$WEEKS/mu" --maxnum=20 the
timed w-mu-prefix mu find --muhome="$WEEKS/mu" --maxnum=20 'mod*'
echo
echo "== weekly archive (34 weeks): pktdump search vs mu find"
hyperfine -N -i --warmup "$WARMUP" --runs "$RUNS" --export-csv "$OUT/weeks-search.csv" \
  "${week_commands[@]}"
rm -f "$OUT"/w34.db*

W=$OUT/weeks-mbox.csv Q=$OUT/weeks-search.csv
{
  echo "messages $(awk -F= '$1 == "messages" { print $2 }' "$WEEKS/stats")"
  echo "mbox $(csv_field "$W" mbox median) $(rss_in w-mbox)"
  echo "dd $(csv_field "$W" dd median)"
  echo "mbox_bytes $mbox_bytes"
  echo "site_bytes $site_bytes"
  for n in sqlite10 sqlite34 html html-add; do echo "$n $(time_of "w-$n") $(rss_in "w-$n")"; done
  for s in "${week_searches[@]}"; do
    name=${s%%|*}
    echo "search-$name $(csv_field "$Q" "$name" median) $(rss_in "w-search-$name")"
  done
  for name in mu-common mu-prefix; do
    echo "search-$name $(csv_field "$Q" "$name" median) $(rss_in "w-$name")"
  done
} >"$OUT/weeks.txt"
awk '
function verdict(ok) { return ok ? "met" : "NOT met" }
{ t[$1] = $2; m[$1] = $3 }
END {
  print ""
  printf "-- weekly archive: %d messages in 35 weekly packets, 34 the archive and the 35th added to its site\n", t["messages"] + 0
  printf "export mbox:  median %.2f s, dd conv=fdatasync of its %.0f MB %.2f s: ratio %.2f  (target <= 2: %s); peak %d KiB\n", t["mbox"], t["mbox_bytes"] / 1e6, t["dd"], t["mbox"] / t["dd"], verdict(t["mbox"] / t["dd"] <= 2), m["mbox"]
  printf "export sqlite: 10 weeks %.2f s, 34 weeks %.2f s: ratio %.2f  (target <= 3.9, linear 3.4: %s); peak %d / %d KiB\n", t["sqlite10"], t["sqlite34"], t["sqlite34"] / t["sqlite10"], verdict(t["sqlite34"] / t["sqlite10"] <= 3.9), m["sqlite10"], m["sqlite34"]
  printf "export html:  34 weeks %.2f s: %.2f times export mbox  (target <= 4: %s); peak %d KiB  (target <= 512 MB: %s)\n", t["html"], t["html"] / t["mbox"], verdict(t["html"] / t["mbox"] <= 4), m["html"], verdict(m["html"] <= 512 * 1024)
  printf "              adding week 35 %.2f s: %.2f of a fresh export  (target <= 0.15: %s); peak %d KiB\n", t["html-add"], t["html-add"] / t["html"], verdict(t["html-add"] / t["html"] <= 0.15), m["html-add"]
  printf "              site %.0f MB, %.2f times the mbox  (target <= 2: %s)\n", t["site_bytes"] / 1e6, t["site_bytes"] / t["mbox_bytes"], verdict(t["site_bytes"] / t["mbox_bytes"] <= 2)
  split("rare common prefix phrase author", kinds, " ")
  for (i = 1; i <= 5; i++) {
    k = kinds[i]; v = t["search-" k]
    line = sprintf("search %-7s median %5.1f ms, %.2f times a rare word (target <= 3: %s)", k ":", v * 1e3, v / t["search-rare"], verdict(v / t["search-rare"] <= 3))
    if (k == "common" || k == "prefix") line = line sprintf("; mu find %.1f ms (target: no slower: %s)", t["search-mu-" k] * 1e3, verdict(v <= t["search-mu-" k]))
    printf "%s; peak %d KiB\n", line, m["search-" k]
  }
  printf "mu find:      peak %d KiB (common), %d KiB (prefix)\n", m["search-mu-common"], m["search-mu-prefix"]
}' "$OUT/weeks.txt"
