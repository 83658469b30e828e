/*
 * Supplies the site's search page with its script and with the element the script fills.
 * site_search_script() emits the script text below with the table of search_fold_table_js() in
 * place of its marker, and site_search_place() gives the div the script looks for. In the browser
 * the script parses the query from ?q= into a tree of and, or, not, text, conference and date
 * nodes, fetches meta.json once, then only the postings files that a term's shard and the present
 * digits call for, combines the sorted message numbers by merging, and lists them newest first,
 * fetching record files twenty messages at a time.
 */
#include "site/site_search_script.h"

#include "site/search_words.h"

namespace pkt {

namespace {

// Its words() must cut and fold text as the index writer does, and shardOf() must place a term as
// shard_of() does, since a term is looked for in one file only: a word by its first three
// characters, a pair by its first word, a blank and three characters of the second ("a phrase" by
// "a phr"), any other term whole, hashed together with its kind by FNV-1a modulo meta.shards. A
// prefix query reads that one file and unions every line beginning with it, hence its
// three-character minimum.
constexpr std::string_view kScript = R"js(
// pktdump export html: the site's search, over the index in search/ (its
// files are described in site_search_index.h). The query is read as
// `pktdump search` reads it; the files it needs are fetched, a few a query.
(function () {
  'use strict';
  const FOLD = /*FOLD*/{};
  const TRIMMED = '.,;:!?"\'`()[]{}<>*-';
  const MAX_WORD = 64;
  const SHOWN = 20;
  const NO_SERVER = 'Search needs the site served over HTTP, e.g. python3 -m http.server';
  const utf8 = new TextEncoder();

  function isBlank(c) {
    return c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f' || c === '\v';
  }
  function isWordChar(c) {
    return /[0-9A-Za-z]/.test(c) || c.charCodeAt(0) >= 0x80;
  }
  function fold(s) {
    let out = '';
    for (const ch of s) {
      out += ch < '\x80' ? ch.toLowerCase() : (FOLD[ch] || ch);
    }
    return out;
  }
  // The words of a text as the index has them.
  function words(text) {
    const out = [];
    for (let at = 0; at < text.length;) {
      while (at < text.length && isBlank(text[at])) ++at;
      let start = at;
      while (at < text.length && !isBlank(text[at])) ++at;
      let end = at;
      while (start < end && TRIMMED.includes(text[start])) ++start;
      while (end > start && TRIMMED.includes(text[end - 1])) --end;
      const word = text.slice(start, end);
      if (!word || utf8.encode(word).length > MAX_WORD) continue;
      if (![...word].some(isWordChar)) continue;
      out.push(fold(word));
    }
    return out;
  }

  // The query language of pktdump search, parsed into a tree of
  // {kind: 'and'|'or'|'not'|'text'|'conf'|'date', ...}.
  function parse(q) {
    let at = 0;
    const fail = (text) => { throw new Error(text); };
    const skip = () => { while (at < q.length && isBlank(q[at])) ++at; };
    const atEnd = () => { skip(); return at === q.length; };
    const nextIs = (word) => {
      skip();
      return q.startsWith(word, at) && (at + word.length === q.length || isBlank(q[at + word.length]));
    };
    const hasWord = (t) => [...t].some(isWordChar);

    function parseWords(node) {
      if (q[at] === '"') {
        const close = q.indexOf('"', at + 1);
        if (close < 0) fail("the quote before '" + q.substr(at + 1, 20) + "' is never closed");
        node.text = q.slice(at + 1, close);
        at = close + 1;
        if (q[at] === '*') { node.prefix = true; ++at; }
        if (!hasWord(node.text)) fail('the phrase "' + node.text + '" holds no word to look for');
        return node;
      }
      const start = at;
      while (at < q.length && !isBlank(q[at])) ++at;
      node.text = q.slice(start, at);
      if (node.text.length > 1 && node.text.endsWith('*')) {
        node.prefix = true;
        node.text = node.text.slice(0, -1);
      }
      if (!hasWord(node.text)) fail("'" + node.text + "' holds no letter or digit to look for");
      return node;
    }
    function parseDate(value) {
      const wrong = "date: takes YYYY, YYYY-MM, YYYY-MM-DD or a range FROM..TO of them, not '" +
        value + "'";
      const valid = (d) => {
        const m = /^(\d{4})(?:-(\d{2})(?:-(\d{2}))?)?$/.exec(d);
        if (!m) return false;
        if (m[2] && (m[2] < '01' || m[2] > '12')) return false;
        if (m[3] && (m[3] < '01' || +m[3] > new Date(Date.UTC(+m[1], +m[2], 0)).getUTCDate())) return false;
        return true;
      };
      const dots = value.indexOf('..');
      let since = value, until = value;
      if (dots >= 0) {
        since = value.slice(0, dots);
        until = value.slice(dots + 2);
        if (!since && !until) fail(wrong);
      }
      if ((since && !valid(since)) || (until && !valid(until))) fail(wrong);
      const lo = since ? (since + '-01-01').slice(0, 10) : '0000-00-00';
      const hi = until ? (until + '-99-99').slice(0, 10) : '9999-99-99';
      if (hi < lo) fail('date:' + value + ' ends before it begins');
      return { kind: 'date', lo: lo, hi: hi };
    }
    function parseAtom() {
      const m = /^([A-Za-z]+):(?=[^ \t\n\r\f])/.exec(q.slice(at));
      if (m) {
        const field = m[1].toLowerCase();
        const column = { from: 'f', to: 't', subject: 's' }[field];
        if (column) {
          at += m[0].length;
          return parseWords({ kind: 'text', column: column, prefix: false });
        }
        if (field === 'conference' || field === 'conf' || field === 'date' || field === 'private') {
          at += m[0].length;
          let value;
          if (q[at] === '"') {
            const close = q.indexOf('"', at + 1);
            if (close < 0) fail('the quote after ' + field + ': is never closed');
            value = q.slice(at + 1, close);
            at = close + 1;
          } else {
            const start = at;
            while (at < q.length && !isBlank(q[at])) ++at;
            value = q.slice(start, at);
          }
          if (field === 'private') fail('private: is searched by pktdump search, not on the website');
          if (field === 'date') return parseDate(value);
          if (!value) fail(field + ': needs a conference name');
          return { kind: 'conf', text: value };
        }
      }
      return parseWords({ kind: 'text', column: 'a', prefix: false });
    }
    function parseUnit() {
      let negated = false;
      if (nextIs('NOT')) {
        at += 3;
        if (atEnd() || nextIs('OR') || nextIs('AND') || nextIs('NOT')) fail('NOT needs a term after it');
        negated = true;
      } else if (q[at] === '-' && at + 1 < q.length && !isBlank(q[at + 1])) {
        ++at;
        negated = true;
      }
      const atom = parseAtom();
      return negated ? { kind: 'not', children: [atom] } : atom;
    }
    function parseClause() {
      if (nextIs('OR')) fail('OR needs a term before it');
      let out = parseUnit();
      while (nextIs('OR')) {
        at += 2;
        if (atEnd() || nextIs('OR') || nextIs('AND')) fail('OR needs a term after it');
        const next = parseUnit();
        if (out.kind !== 'or') out = { kind: 'or', children: [out] };
        out.children.push(next);
      }
      return out;
    }
    const root = { kind: 'and', children: [] };
    let joined = false;
    for (skip(); at < q.length; skip()) {
      if (nextIs('AND')) {
        if (!root.children.length || joined) fail('AND needs a term before it');
        at += 3;
        joined = true;
        continue;
      }
      root.children.push(parseClause());
      joined = false;
    }
    if (joined) fail('AND needs a term after it');
    if (!root.children.length) fail('the query is empty');
    return root;
  }

  // FNV-1a of the kind and the term's key, as the index writer places it.
  function shardOf(kind, term, shards) {
    let key = term;
    if ('afts'.includes(kind)) key = [...term].slice(0, 3).join('');
    if ('AFTS'.includes(kind)) {
      const blank = term.indexOf(' ');
      key = term.slice(0, blank + 1) + [...term.slice(blank + 1)].slice(0, 3).join('');
    }
    let h = 2166136261;
    h = Math.imul(h ^ kind.charCodeAt(0), 16777619) >>> 0;
    for (const b of utf8.encode(key)) h = Math.imul(h ^ b, 16777619) >>> 0;
    return h % shards;
  }
  // Differences in base 32, a digit of the first half of DIGITS ending a
  // number, one of the second half leading on to the next digit.
  const DIGITS = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_';
  const VALUE = new Int8Array(128).fill(-1);
  for (let i = 0; i < DIGITS.length; ++i) VALUE[DIGITS.charCodeAt(i)] = i;
  function decode(numbers) {
    const ids = [];
    let last = 0, n = 0;
    for (let i = 0; i < numbers.length; ++i) {
      const d = VALUE[numbers.charCodeAt(i)];
      n = n * 32 + (d & 31);
      if (d < 32) {
        ids.push(last += n);
        n = 0;
      }
    }
    return ids;
  }
  function union(a, b) {
    const out = [];
    let i = 0, j = 0;
    while (i < a.length || j < b.length) {
      if (j === b.length || (i < a.length && a[i] < b[j])) out.push(a[i++]);
      else if (i === a.length || b[j] < a[i]) out.push(b[j++]);
      else { out.push(a[i++]); ++j; }
    }
    return out;
  }
  function intersect(a, b) {
    const out = [];
    for (let i = 0, j = 0; i < a.length && j < b.length;) {
      if (a[i] < b[j]) ++i;
      else if (b[j] < a[i]) ++j;
      else { out.push(a[i++]); ++j; }
    }
    return out;
  }
  function minus(a, b) {
    const out = [];
    for (let i = 0, j = 0; i < a.length; ++i) {
      while (j < b.length && b[j] < a[i]) ++j;
      if (j === b.length || b[j] !== a[i]) out.push(a[i]);
    }
    return out;
  }

  // A search over the index that `fetchText(path)` reads, path relative
  // to the site's folder: a promise of the file's text, or of null where
  // there is no such file (no term of a generation fell in that file).
  function searcher(fetchText) {
    let meta = null;
    const shards = new Map();
    const records = new Map();
    const cached = (map, key, load) => {
      if (!map.has(key)) map.set(key, load());
      return map.get(key);
    };
    // A file of postings in every generation: each term's lines, oldest
    // generation first, whose messages come before the next one's.
    const shard = (n) => cached(shards, n, async () => {
      const name = 'search/t/' + String(n).padStart(4, '0') + '-';
      // Only the generations that have the file are asked for it.
      const has = (i) => (parseInt(meta.present[i][n >> 2], 16) >> (n & 3)) & 1;
      const texts = await Promise.all(meta.generations.map((g, i) =>
        has(i) ? fetchText(name + g + '.txt') : null));
      const terms = new Map();
      for (const text of texts) {
        for (const line of (text || '').split('\n')) {
          const tab = line.indexOf('\t', 2);
          if (tab < 0) continue;
          const key = line.slice(0, tab);
          if (!terms.has(key)) terms.set(key, []);
          terms.get(key).push(line.slice(tab + 1));
        }
      }
      return terms;
    });
    const numbersOf = (lines) => lines.flatMap(decode);
    async function term(kind, text) {
      const terms = await shard(shardOf(kind, text, meta.shards));
      const lines = terms.get(kind + '\t' + text);
      return lines ? numbersOf(lines) : [];
    }
    async function prefix(kind, text) {
      if ([...text.slice(text.indexOf(' ') + 1)].length < 3) {
        throw new Error("a prefix needs three letters or more: '" + text + "*'");
      }
      const terms = await shard(shardOf(kind, text, meta.shards));
      let out = [];
      for (const [key, lines] of terms) {
        if (key.startsWith(kind + '\t' + text)) out = union(out, numbersOf(lines));
      }
      return out;
    }
    async function text(node) {
      const w = words(node.text);
      if (!w.length) return [];
      const last = w.length - 1;
      if (!last) return node.prefix ? prefix(node.column, w[0]) : term(node.column, w[0]);
      // A phrase is found by its pairs of words side by side; the last pair
      // of a phrase that ends in * by its second word's beginning.
      const pair = node.column.toUpperCase();
      const parts = [];
      for (let i = 1; i < w.length; ++i) {
        const both = w[i - 1] + ' ' + w[i];
        parts.push(i === last && node.prefix ? prefix(pair, both) : term(pair, both));
      }
      return (await Promise.all(parts)).reduce(intersect);
    }
    async function dates(lo, hi) {
      const parts = [];
      for (const y of meta.years) {
        if (y + '-12-31' < lo || y + '-01-01' > hi) continue;
        if (lo <= y + '-01-01' && y + '-12-31' <= hi) { parts.push(term('y', y)); continue; }
        for (let m = 1; m <= 12; ++m) {
          const month = y + '-' + String(m).padStart(2, '0');
          if (month + '-31' < lo || month + '-01' > hi) continue;
          if (lo <= month + '-01' && month + '-31' <= hi) { parts.push(term('m', month)); continue; }
          for (let d = 1; d <= 31; ++d) {
            const day = month + '-' + String(d).padStart(2, '0');
            if (lo <= day && day <= hi) parts.push(term('d', day));
          }
        }
      }
      return (await Promise.all(parts)).reduce(union, []);
    }
    function all() {
      return Array.from({ length: meta.docs }, (_, i) => i);
    }
    async function evaluate(node) {
      switch (node.kind) {
        case 'text': return text(node);
        case 'conf': return term('c', fold(node.text));
        case 'date': return dates(node.lo, node.hi);
        case 'not': return minus(all(), await evaluate(node.children[0]));
        case 'or': return (await Promise.all(node.children.map(evaluate))).reduce(union);
        default: {
          const yes = node.children.filter((c) => c.kind !== 'not');
          const no = node.children.filter((c) => c.kind === 'not').map((c) => c.children[0]);
          const [found, ...rest] = await Promise.all(yes.length ? yes.map(evaluate) : [all()]);
          const left = rest.reduce(intersect, found);
          const dropped = (await Promise.all(no.map(evaluate))).reduce(union, []);
          return minus(left, dropped);
        }
      }
    }
    return {
      // The numbers of the messages that match, newest first.
      async find(query) {
        const tree = parse(query);
        if (!meta) {
          const text = await fetchText('search/meta.json');
          if (text === null) throw new Error('This copy of the archive has no search index.');
          meta = JSON.parse(text);
        }
        return (await evaluate(tree)).reverse();
      },
      // A message's fields: {hash, conference, folder, conversation, date,
      // from, to, subject, excerpt}.
      async record(id) {
        const file = await cached(records, Math.floor(id / meta.records), () =>
          fetchText('search/r/' + Math.floor(id / meta.records) + '.json').then(JSON.parse));
        const [hash, conference, folder, conversation, date, from, to, subject, excerpt] =
          file[id % meta.records];
        return { hash, conference, folder, conversation, date, from, to, subject, excerpt };
      },
    };
  }

  globalThis.siteSearch = { words: words, parse: parse, searcher: searcher, decode: decode };
  if (typeof document === 'undefined') return;

  function element(tag, text, attributes) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    for (const [name, value] of Object.entries(attributes || {})) e.setAttribute(name, value);
    return e;
  }
  function result(r) {
    const li = element('li', undefined, { class: 'hit' });
    const fields = element('dl', undefined, { class: 'fields' });
    const add = (label, value) => {
      fields.append(element('dt', label));
      const dd = element('dd');
      if (typeof value === 'string') dd.textContent = value;
      else dd.append(value);
      fields.append(dd);
    };
    add('Subject', element('a', r.subject || '(no subject)',
      { href: r.folder + '/t/' + r.conversation + '.html#' + r.hash }));
    add('From', r.from);
    add('To', r.to);
    add('Conference', r.conference);
    add('Date', r.date || 'undated');
    li.append(fields, element('p', r.excerpt, { class: 'excerpt' }),
      element('p', undefined, { class: 'lasting' }));
    li.lastChild.append(element('a', 'Lasting address',
      { href: 'm/' + r.hash.slice(0, 3) + '.html#' + r.hash }));
    return li;
  }

  async function start() {
    const place = document.getElementById('site-search');
    if (!place) return;
    const query = new URLSearchParams(location.search).get('q') || '';
    const form = element('form', undefined, { action: 'search.html', method: 'get', role: 'search' });
    const field = element('input', undefined,
      { type: 'search', name: 'q', 'aria-label': 'Search the archive', placeholder: 'from:anna "a phrase" date:1994' });
    field.value = query;
    form.append(field, element('button', 'Search', { type: 'submit' }));
    const status = element('p', '', { role: 'status', id: 'search-status' });
    const list = element('ol', undefined, { id: 'search-results' });
    const more = element('button', 'More', { type: 'button', hidden: '' });
    place.append(form, status, list, more);
    if (location.protocol === 'file:') {
      status.textContent = NO_SERVER;
      return;
    }
    if (!query.trim()) return;
    const search = searcher((path) => fetch(path).then((r) => {
      if (r.status === 404) return null;
      if (!r.ok) throw new Error(path + ': ' + r.status + ' ' + r.statusText);
      return r.text();
    }));
    let found;
    try {
      found = await search.find(query);
    } catch (e) {
      status.textContent = e instanceof TypeError ? NO_SERVER : e.message;
      return;
    }
    status.textContent = found.length === 1 ? '1 message' : found.length + ' messages';
    let shown = 0;
    async function show() {
      const next = found.slice(shown, shown + SHOWN);
      shown += next.length;
      for (const r of await Promise.all(next.map(search.record))) list.append(result(r));
      more.hidden = shown >= found.length;
    }
    more.addEventListener('click', show);
    await show();
  }
  window.addEventListener('DOMContentLoaded', start);
})();
)js";

}  // namespace

// The script returned evaluates an and node by intersecting its positive children and subtracting
// the union of its negated ones, starting from every message number when all are negated. A date
// range becomes the fewest terms that cover it: date:1994..1995-03 (1994-01-01 to 1995-03-99)
// reads the year 1994 and the months 1995-01 to 1995-03, and a month the range cuts is read day by
// day; only years meta.json lists are looked at.
std::string site_search_script() {
  // The raw string begins with the newline after its opening delimiter; substr(1) drops it so the
  // script starts with its comment.
  std::string out(kScript.substr(1));
  // The marker is an empty object literal, so the text is valid script even before the table is
  // put in.
  const std::string_view mark = "/*FOLD*/{}";
  // Only the first occurrence is replaced, the one at FOLD's definition. fold() lowercases ASCII
  // itself and looks every other character up in this table, leaving those it lacks as they are,
  // which is how Müller is searched as muller.
  out.replace(out.find(mark), mark.size(), search_fold_table_js());
  // In the returned script, find() parses before fetching, so a malformed query fails without a
  // request, and record(id) reads entry id % records of file id / records, caching each file's
  // promise. A 404 becomes null, read as a file that is absent, and a TypeError from fetch, as on
  // a file: page, is shown as the need for a server.
  return out;
}

// The id site-search is the one start() looks up; without this div on the page the script does
// nothing.
std::string_view site_search_place() {
  // The noscript note points to the front page, from which every page is reached without the
  // script.
  return "<div id=\"site-search\"></div>\n"
         "<noscript><p class=\"note\">Searching needs JavaScript; every page of the archive "
         "is reached from its <a href=\"index.html\">front page</a> without it.</p></noscript>\n";
}

}  // namespace pkt
