#!/bin/sh
# Makes docs/site-home.png and docs/site-conversation.png from a friendly
# archive: the generated conversations of bench/make_reply_archive, as a
# website, shot by headless Chromium. Run after make test (or make build),
# from the top of the tree.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/make_reply_archive --conversations 120 --seed 7 "$work/ARC" >/dev/null
PATH=/usr/bin:/bin build/pktdump --quiet export html "$work/site" "$work"/ARC0* 2>/dev/null
shot() {
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1280,1100 \
    --screenshot="$1" "file://$2" 2>/dev/null
}
shot docs/site-home.png "$work/site/index.html"
conversation=$(ls "$work"/site/general-*/t/*.html | head -n 1)
shot docs/site-conversation.png "$conversation"
