"""Checks a website written by pktdump export html, with the standard
library alone: every relative link and anchor leads to a file and an
element that exist, nothing links outside the site but plain http(s)
links, and no page carries markup that a message could have smuggled in
(a script but the site's own on the search page and the pages of
lasting addresses, an event handler, a javascript: URL, an element the
export never writes).

usage: site_check.py SITE
Prints one line per fault and exits 1 when there is any.
"""
import html.parser
import os
import sys
import urllib.parse

# Every element the export writes; anything else came from a message.
ELEMENTS = {
    'html', 'head', 'meta', 'title', 'link', 'body', 'header', 'nav', 'main', 'a', 'span',
    'h1', 'h2', 'p', 'div', 'table', 'thead', 'tbody', 'tr', 'th', 'td', 'dl', 'dt', 'dd',
    'article', 'pre', 'time', 'figure', 'figcaption', 'svg', 'title', 'rect', 'line', 'text',
    'ul', 'li', 'code', 'noscript', 'script', 'details', 'summary',
}


def script_allowed(where, src):
    """The site's own scripts, on the pages that run them."""
    if where == 'search.html':
        return bool(src)
    return where.startswith('m' + os.sep) and src == '../address.js'


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids = set()
        self.links = []
        self.faults = []
        self.scripts = []

    def handle_starttag(self, tag, attrs):
        if tag == 'script':
            self.scripts.append(dict(attrs).get('src'))
        if tag not in ELEMENTS:
            self.faults.append('element <%s>' % tag)
        for name, value in attrs:
            if name.startswith('on'):
                self.faults.append('event handler %s on <%s>' % (name, tag))
            if name == 'id':
                self.ids.add(value)
            if name in ('href', 'src'):
                self.links.append((tag, value or ''))
            if name == 'style':
                self.faults.append('inline style on <%s>' % tag)
        if tag == 'meta' and dict(attrs).get('http-equiv') == 'refresh':
            content = dict(attrs).get('content', '')
            self.links.append(('meta', content.split('url=', 1)[1] if 'url=' in content else ''))


def main(site):
    pages = {}
    for folder, dirs, files in os.walk(site):
        for name in files:
            if name.endswith('.html'):
                path = os.path.join(folder, name)
                page = Page()
                page.feed(open(path, encoding='utf-8').read())
                page.close()
                pages[os.path.normpath(path)] = page
    faults = []
    for path, page in sorted(pages.items()):
        where = os.path.relpath(path, site)
        faults += ['%s: %s' % (where, f) for f in page.faults]
        for src in page.scripts:
            if not script_allowed(where, src):
                faults.append('%s: a script (%r)' % (where, src))
        for tag, link in page.links:
            url = urllib.parse.urlsplit(link)
            if url.scheme in ('http', 'https'):
                continue
            if url.scheme or url.netloc or link.startswith('/'):
                faults.append('%s: a link out of the site: %r' % (where, link))
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(path), url.path)) if url.path else path
            if not os.path.realpath(target).startswith(os.path.realpath(site)):
                faults.append('%s: a link out of the site: %r' % (where, link))
            elif not os.path.exists(target):
                faults.append('%s: no file for %r' % (where, link))
            elif url.fragment and (target not in pages or url.fragment not in pages[target].ids):
                faults.append('%s: no anchor for %r' % (where, link))
    for f in faults:
        print(f)
    print('%d pages, %d faults' % (len(pages), len(faults)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
