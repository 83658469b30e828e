// The site's search script (search.js) over the index of a few messages
// that build/site_search_fixture writes (SITE_SEARCH_FIXTURE names it):
// queries of each kind in node, reading the index's files as a server
// would serve them, then the page itself in Chromium, served over
// 127.0.0.1 only, and opened from the disk. The Chromium part is skipped,
// saying why, where /usr/bin/chromium or tests/web's npm packages are
// missing. Run by CTest as `node --test`.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import vm from 'node:vm';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = fs.mkdtempSync(path.join(os.tmpdir(), 'pktdump-search-'));
process.on('exit', () => fs.rmSync(site, { recursive: true, force: true }));
const made = spawnSync(process.env.SITE_SEARCH_FIXTURE, [site], { encoding: 'utf-8' });
assert.equal(made.status, 0, made.stderr);

const sandbox = { TextEncoder, URLSearchParams };
vm.runInNewContext(fs.readFileSync(path.join(site, 'search.js'), 'utf-8'), sandbox);
const { siteSearch } = sandbox;
// A search with nothing fetched yet; `fetched` lists what it reads, and
// `missing` what it asked for in vain.
function searcher(fetched = [], missing = []) {
  return siteSearch.searcher(async (file) => {
    fetched.push(file);
    return fs.promises.readFile(path.join(site, file), 'utf-8').catch((e) => {
      if (e.code !== 'ENOENT') throw e;
      missing.push(file);
      return null;
    });
  });
}
const search = searcher();

// The fixture's messages by the first letter of their hash.
async function found(query) {
  const ids = await search.find(query);
  const records = await Promise.all(ids.map(search.record));
  return records.map((r) => r.hash[0]).join('');
}

test('queries find exactly the messages they ask for, newest first', async () => {
  const cases = [
    ['C++', 'ba'],                        // not Carl's "Plain C"
    ['(c++).', 'ba'],                     // punctuation around a word aside
    ['c', 'cb'],
    ['from:anna', 'a'],                   // Bob writes to Anna and names her
    ['anna', 'ba'],
    ['to:"anna smith"', 'b'],
    ['"quick brown fox"', 'b'],           // Carl's fox is brown and quick
    ['"brown fox"* ', 'b'],
    ['"quick bro"*', 'b'],
    ['"the brown qui"*', 'c'],
    ['fox -carl', 'b'],
    ['NOT fox', 'da'],
    ['-c++', 'dc'],
    ['program*', 'dc'],                   // programs, programmer, programming
    ['date:1994', 'ba'],
    ['date:1994-03-01..1994-06-30', 'ba'],
    ['date:1994-03-16..1995', 'cb'],
    ['date:..1994-03', 'a'],
    ['date:1994-07..', 'c'],
    ['fox OR templates', 'cba'],
    ['dora OR carl fun', 'c'],            // OR binds closer than the blank
    ['conf:"äöü talk"', 'c'],
    ['conference:general -date:1994', 'd'],
    ['subject:muller*', 'c'],
    ['MÜLLER\'s', 'c'],
    ['templates AND from:bob', 'b'],
    ['nothing-here', ''],
  ];
  for (const [query, expected] of cases) {
    assert.equal(await found(query), expected, query);
  }
});

test('postings of every width are read as the index writes them', () => {
  // The line site_search_index_test.cc checks the index writes for 0, 40, 1100.
  assert.deepEqual([...siteSearch.decode('0x8xx4')], [0, 40, 1100]);
});

test('a query fetches only the files it needs', async () => {
  const fetched = [], missing = [];
  const fresh = searcher(fetched, missing);
  // "All" is in both generations, Anna's from: in the first alone: one
  // file of postings in each generation that has it, one of records.
  assert.deepEqual([...await fresh.find('to:all')], [2, 0]);
  await Promise.all([0, 2].map(fresh.record));
  assert.deepEqual([...await fresh.find('from:anna')], [0]);
  assert.equal(fetched.length, 5, fetched.join(' '));
  assert.equal(fetched[0], 'search/meta.json');
  assert.match(fetched[1], /^search\/t\/\d{4}-0\.txt$/);
  assert.equal(fetched[2], fetched[1].replace('-0.txt', '-1.txt'));
  assert.equal(fetched[3], 'search/r/0.json');
  assert.match(fetched[4], /^search\/t\/\d{4}-0\.txt$/);
  assert.deepEqual(missing, []);
});

test('queries that cannot be understood say why', async () => {
  const cases = [
    ['"never closed', /quote before 'never closed' is never closed/],
    ['a OR', /OR needs a term after it/],
    ['date:1994-13', /date: takes YYYY/],
    ['date:1995..1994', /ends before it begins/],
    ['pr*', /a prefix needs three letters or more/],
    ['---', /holds no letter or digit/],
    ['private:yes', /not on the website/],
  ];
  for (const [query, message] of cases) {
    await assert.rejects(search.find(query), message, query);
  }
});

test('the page finds and links messages in Chromium', async (t) => {
  let puppeteer;
  try {
    puppeteer = (await import(path.join(here, 'node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js'))).default;
  } catch {
    t.skip('needs the npm packages of tests/web (cd tests/web && npm ci)');
    return;
  }
  if (!fs.existsSync('/usr/bin/chromium')) {
    t.skip('needs /usr/bin/chromium (apt-get install chromium)');
    return;
  }
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.json': 'application/json' };
  const server = http.createServer((req, res) => {
    const file = path.join(site, decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname));
    if (file === path.join(site, 'favicon.ico')) {  // the real site has its icon.svg
      res.writeHead(204);
      res.end();
      return;
    }
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'text/plain; charset=utf-8' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pktdump-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1', `--user-data-dir=${profile}`],
  });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(origin + '/search.html?q=' + encodeURIComponent('from:anna'));
    await page.waitForSelector('#search-results li');
    const hits = await page.$$eval('#search-results li', (items) => items.map((li) => ({
      labels: [...li.querySelectorAll('dt')].map((d) => d.textContent),
      values: [...li.querySelectorAll('dd')].map((d) => d.textContent),
      links: [...li.querySelectorAll('a')].map((a) => a.getAttribute('href')),
    })));
    assert.deepEqual(hits, [{
      labels: ['Subject', 'From', 'To', 'Conference', 'Date'],
      values: ['C++ templates', 'Anna Smith', 'All', 'GENERAL', '1994-03-15'],
      links: ['folder-a/t/conva.html#aaa456789abcdef0123456789abcdef0',
        'm/aaa.html#aaa456789abcdef0123456789abcdef0'],
    }]);
    assert.equal(await page.$eval('#search-status', (e) => e.textContent), '1 message');

    // Typed into the field: the form leads to the page with the query.
    await page.$eval('#site-search input', (e) => { e.value = ''; });
    await page.type('#site-search input', 'Müller*');
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    await page.waitForSelector('#search-results li');
    assert.equal(await page.$$eval('#search-results li', (l) => l.length), 1);
    const shots = process.env.SITE_SEARCH_SHOTS;
    if (shots) {
      fs.mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: path.join(shots, 'site-search.png'), fullPage: true });
    }
    assert.deepEqual(errors, []);

    await page.goto(pathToFileURL(path.join(site, 'search.html')).href + '?q=fox');
    await page.waitForFunction(() => document.getElementById('search-status')?.textContent);
    assert.equal(await page.$eval('#search-status', (e) => e.textContent),
      'Search needs the site served over HTTP, e.g. python3 -m http.server');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});
