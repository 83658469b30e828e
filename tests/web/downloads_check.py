"""Checks the feeds and downloads of a website written by pktdump export
html, with the standard library alone.

usage: downloads_check.py feed FILE...   each an Atom feed: parsed as XML
                                         in the Atom namespace, every
                                         element Atom requires there, entries
                                         newest first, each link leading to a
                                         page and anchor of the site
       downloads_check.py mbox FILE      a gzip of an mbox: prints, for each
                                         message, its Message-ID, In-Reply-To
                                         and References on one line
       downloads_check.py gunzip FILE OUT  FILE uncompressed into OUT

Prints one line per fault and exits 1 when there is any.
"""
import gzip
import html.parser
import mailbox
import os
import sys
import tempfile
import urllib.parse
import xml.etree.ElementTree as ET

ATOM = '{http://www.w3.org/2005/Atom}'


class Ids(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name == 'id':
                self.ids.add(value)


def check_feed(path):
    faults = []
    root = ET.parse(path).getroot()
    if root.tag != ATOM + 'feed':
        return ['%s: root %s' % (path, root.tag)]
    for name in ('id', 'title', 'updated'):
        if root.find(ATOM + name) is None:
            faults.append('%s: no feed %s' % (path, name))
    entries = root.findall(ATOM + 'entry')
    dates = []
    for entry in entries:
        for name in ('id', 'title', 'updated', 'summary'):
            if entry.find(ATOM + name) is None:
                faults.append('%s: an entry without %s' % (path, name))
        if entry.find(ATOM + 'author/' + ATOM + 'name') is None:
            faults.append('%s: an entry without author name' % path)
        dates.append(entry.findtext(ATOM + 'updated'))
        links = [l for l in entry.findall(ATOM + 'link') if l.get('rel') == 'alternate']
        if len(links) != 1:
            faults.append('%s: %d alternate links' % (path, len(links)))
            continue
        # Resolved against the feed's own address, as a reader does.
        url = urllib.parse.urljoin('file://' + os.path.abspath(path), links[0].get('href'))
        target = urllib.parse.urlsplit(url)
        if not os.path.exists(target.path):
            faults.append('%s: no page for %s' % (path, links[0].get('href')))
            continue
        ids = Ids()
        ids.feed(open(target.path, encoding='utf-8').read())
        if target.fragment not in ids.ids:
            faults.append('%s: no anchor for %s' % (path, links[0].get('href')))
    if dates != sorted(dates, reverse=True):
        faults.append('%s: entries not newest first: %s' % (path, dates))
    if entries and root.findtext(ATOM + 'updated') != dates[0]:
        faults.append('%s: updated is not the newest entry\'s' % path)
    print('%s: %d entries' % (path, len(entries)))
    return faults


def main(args):
    if args[0] == 'feed':
        faults = []
        for path in args[1:]:
            faults += check_feed(path)
        for f in faults:
            print(f)
        return 1 if faults else 0
    if args[0] == 'gunzip':
        with gzip.open(args[1]) as f, open(args[2], 'wb') as out:
            out.write(f.read())
        return 0
    with tempfile.TemporaryDirectory() as temp:
        box = os.path.join(temp, 'mbox')
        with gzip.open(args[1]) as f, open(box, 'wb') as out:
            out.write(f.read())
        return list_mbox(box)


def list_mbox(box):
    for message in mailbox.mbox(box):
        print(message['Message-ID'], message['In-Reply-To'],
              ' '.join((message['References'] or '').split()))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
