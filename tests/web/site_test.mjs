// The website of pktdump export html in a real browser: Debian's Chromium
// driven by puppeteer-core, the site served by a small static server on
// 127.0.0.1 alone. Run by the end-to-end test (tests/pktdump_html_test.cc)
// after it has written the site and checked its links:
//
//   node site_test.mjs SITE SHOTS WORD HASH
//
// SITE the site's folder; SHOTS where the screenshots go; WORD a word found
// in one message only, whose message hash is HASH. Fails (exit 1) on the
// first thing that is wrong, saying what.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const [site, shots, word, hash] = process.argv.slice(2);
const failures = [];
const fail = (what) => {
  failures.push(what);
  console.error('FAIL: ' + what);
};

// ---- valid HTML5, every page
function htmlFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) return e.name === 'search' && dir === site ? [] : htmlFiles(p);
    return e.name.endsWith('.html') ? [p] : [];
  });
}
const validator = spawnSync(
  path.join(here, 'node_modules/.bin/html-validate'),
  ['--config', path.join(here, '.htmlvalidate.json'), ...htmlFiles(site)],
  { encoding: 'utf-8' },
);
if (validator.status !== 0) fail('html-validate:\n' + validator.stdout + validator.stderr);

// ---- a static server on the loopback address only
const types = { '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript',
  '.json': 'application/json', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const file = path.join(site, decodeURIComponent(url.pathname));
  if (!file.startsWith(path.resolve(site)) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pktdump-chromium-'));
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1', `--user-data-dir=${profile}`],
});

// A page that fails the test on a dialog, a console error (a request the
// page's policy blocks is one), an uncaught error or a request that leaves
// the site. Requests are watched, not intercepted, and no name resolves
// but 127.0.0.1 (see the flags).
async function watchedPage() {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
  page.on('request', (r) => {
    if (!r.url().startsWith(origin + '/') && !r.url().startsWith('data:')) {
      fail('a request leaving the site: ' + r.url());
    }
  });
  page.on('dialog', async (d) => {
    fail('a dialog: ' + d.message());
    await d.dismiss();
  });
  page.on('console', (m) => {
    if (m.type() === 'error') fail(`console error on ${page.url()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => fail(`script error on ${page.url()}: ${e.message}`));
  return page;
}

try {
  const page = await watchedPage();
  // Home, then a conference, a conversation and a message's lasting address.
  await page.goto(origin + '/index.html');
  await page.screenshot({ path: path.join(shots, 'home.png'), fullPage: true });
  const conferences = await page.$$eval('main table a', (as) => as.map((a) => a.getAttribute('href')));
  if (conferences.length < 3) fail('the home page lists ' + conferences.length + ' conferences');
  await Promise.all([page.waitForNavigation(), page.click('main table a')]);
  if (!/\/index\.html$/.test(page.url())) fail('a conference link led to ' + page.url());
  await Promise.all([page.waitForNavigation(), page.click('main table a[href^="t/"]')]);
  if (!/\/t\/[0-9a-f]{32}\.html$/.test(page.url())) fail('a conversation link led to ' + page.url());
  const conversation = page.url();
  const address = await page.$eval('article dd a[href*="/m/"]', (a) => a.getAttribute('href'));
  const anchor = address.replace(/.*#/, '');
  const addressUrl = new URL(address, page.url()).href;
  // A lasting address sends on to its message in its conversation; without
  // script, its entry links there.
  await page.goto(addressUrl);
  await page.waitForFunction((h) => location.hash === '#' + h && /\/t\//.test(location.pathname),
    {}, anchor);
  if (page.url() !== conversation.replace(/#.*/, '') + '#' + anchor ||
      !(await page.$(`h2[id="${anchor}"]`))) {
    fail('a lasting address did not land on its message in its conversation: ' + page.url());
  }
  await page.setJavaScriptEnabled(false);
  await page.goto(addressUrl);
  await Promise.all([page.waitForNavigation(), page.click(`li[id="${anchor}"] a[href*="/t/"]`)]);
  if (!page.url().endsWith('#' + anchor)) fail('a lasting address did not link to its conversation');
  await page.setJavaScriptEnabled(true);

  // Every page of the site, the hostile packet's included, opened with the
  // watch on; the texts' look checked where it shows.
  let boxes = false;
  let coloured = false;
  for (const file of htmlFiles(site)) {
    const rel = path.relative(site, file).split(path.sep).join('/');
    if (rel === 'search.html' || rel.startsWith('m/')) continue;
    await page.goto(`${origin}/${rel}`);
    const look = await page.evaluate(() => {
      const pre = [...document.querySelectorAll('pre.text')].map((p) => p.textContent).join('');
      const span = document.querySelector('pre.text span.f1, pre.text span.f9');
      return {
        boxes: /[┌─┐│└┘╔═╗║╚╝]/.test(pre),
        red: span ? getComputedStyle(span).color : null,
        pwned: window.pwned === true,
      };
    });
    boxes ||= look.boxes;
    if (look.red === 'rgb(170, 0, 0)' || look.red === 'rgb(255, 85, 85)') coloured = true;
    if (look.pwned) fail('a script of a message ran on ' + rel);
    if (/\/t\//.test(rel) && !coloured && look.red) fail(`red text drawn ${look.red} on ${rel}`);
  }
  if (!boxes) fail('no box-drawing characters seen in any message');

  // Every page as a person sees it on a desktop and on a phone (the pages
  // of lasting addresses but the one of the search word's message, opened
  // at it): a title, no
  // sideways scroll but inside a message's text or a table's own box, no
  // word of a table or a heading broken across lines, charts of a bounded
  // height with labels apart.
  for (const width of [1280, 390]) {
    await page.setViewport({ width, height: 900 });
    for (const file of htmlFiles(site)) {
      const rel = path.relative(site, file).split(path.sep).join('/');
      const at = rel === `m/${hash.slice(0, 3)}.html` ? '#' + hash : '';
      if (rel.startsWith('m/') && !at) continue;
      await page.goto(`${origin}/${rel}${at}`);
      const seen = await page.evaluate(() => {
        const wrong = [];
        if (!document.title.trim()) wrong.push('an empty title');
        if (!document.querySelector('h1')?.textContent.trim()) wrong.push('an empty heading');
        if (document.documentElement.scrollWidth > window.innerWidth + 1) {
          wrong.push(`a sideways scroll (${document.documentElement.scrollWidth} px)`);
        }
        for (const el of document.querySelectorAll('td, th, h1, h2')) {
          const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
          for (let t = walker.nextNode(); t; t = walker.nextNode()) {
            for (const m of t.data.matchAll(/\S+/g)) {
              const r = document.createRange();
              r.setStart(t, m.index);
              r.setEnd(t, m.index + m[0].length);
              const rects = [...r.getClientRects()];
              const lines = new Set(rects.map((b) => Math.round(b.top)));
              // A word wider than its whole box cannot but break.
              const wide = rects.reduce((sum, b) => sum + b.width, 0) > el.clientWidth;
              if (lines.size > 1 && !wide) wrong.push(`the word "${m[0]}" broken in a ${el.tagName}`);
            }
          }
        }
        for (const svg of document.querySelectorAll('figure.chart svg')) {
          const h = svg.getBoundingClientRect().height;
          if (h > 240) wrong.push(`a chart ${Math.round(h)} px tall`);
          const boxes = [...svg.querySelectorAll('text')].map((t) => t.getBoundingClientRect());
          for (let i = 1; i < boxes.length; ++i) {
            for (let j = 0; j < i; ++j) {
              const a = boxes[i], b = boxes[j];
              if (a.left < b.right - 0.5 && b.left < a.right - 0.5 &&
                  a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) {
                wrong.push(`chart labels "${svg.querySelectorAll('text')[j].textContent}" and ` +
                           `"${svg.querySelectorAll('text')[i].textContent}" overlap`);
              }
            }
          }
        }
        return wrong.slice(0, 5);
      });
      for (const w of seen) fail(`${rel} at ${width} px: ${w}`);
    }
    // A conversation, an author and a lasting address, to be looked at.
    const author = htmlFiles(site).find((f) => /\/authors\/[a-z0-9]+-[0-9a-f]{8}\.html$/.test(f));
    const conversation = htmlFiles(site).find((f) => /\/t\/[0-9a-f]{32}\.html$/.test(f) &&
      fs.readFileSync(f, 'utf-8').includes('rel="prev"'));
    for (const [name, url] of [['author', path.relative(site, author)],
      ['conversation', path.relative(site, conversation)],
      ['address', `m/${hash.slice(0, 3)}.html#${hash}`]]) {
      await page.goto(`${origin}/${url.split(path.sep).join('/')}`);
      await page.screenshot({ path: path.join(shots, `${name}-${width}.png`), fullPage: true });
    }
  }
  // A conversation of replies ten deep: each under the one it answers, a
  // step in for each level up to eight on a desktop, four narrow ones on a
  // phone, the text never squeezed; what a reply quotes folded until
  // asked for, its summary leading to the message quoted.
  const tree = htmlFiles(site).find((f) => /\/t\//.test(f) &&
    fs.readFileSync(f, 'utf-8').includes('class="message reply d8"'));
  if (!tree) fail('no conversation page holds a reply eight deep');
  for (const [width, steps] of tree ? [[1280, 8], [390, 4]] : []) {
    await page.setViewport({ width, height: 900 });
    await page.goto(`${origin}/${path.relative(site, tree).split(path.sep).join('/')}`);
    const seen = await page.evaluate(() => {
      const main = document.querySelector('main').getBoundingClientRect();
      const lefts = [...document.querySelectorAll('article.message')].map((a) =>
        Math.round(a.getBoundingClientRect().left));
      const narrowest = Math.min(...[...document.querySelectorAll('article.message')].map((a) =>
        a.getBoundingClientRect().width));
      const quote = document.querySelector('details.quote');
      return {
        steps: new Set(lefts).size - 1,
        narrowest: narrowest / main.width,
        folded: !quote.open && !quote.querySelector('pre').checkVisibility(),
        source: !!quote.querySelector('summary a[href^="#"]'),
        inReply: document.querySelectorAll('p.in-reply a[href^="#"]').length,
      };
    });
    if (seen.steps !== steps) fail(`${seen.steps} steps of indentation at ${width} px, not ${steps}`);
    if (seen.narrowest < 0.8) fail(`a reply ${Math.round(seen.narrowest * 100)}% of the page wide at ${width} px`);
    if (!seen.folded) fail('a quote shows before it is opened');
    if (!seen.source) fail("a quote's summary does not lead to the message quoted");
    if (seen.inReply !== 9) fail(`${seen.inReply} replies say what they answer, not 9`);
    // On its marker: a click on the link inside goes to the message quoted.
    const summary = await page.$eval('details.quote summary', (m) => {
      m.scrollIntoView();
      const r = m.getBoundingClientRect();
      return { x: r.left + 4, y: r.top + r.height / 2 };
    });
    await page.mouse.click(summary.x, summary.y);
    const opened = await page.$eval('details.quote', (d) => d.open &&
      d.querySelector('pre').checkVisibility());
    if (!opened) fail('a quote does not open at a click on its summary');
    await page.screenshot({ path: path.join(shots, `replies-${width}.png`), fullPage: true });
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    await page.screenshot({ path: path.join(shots, `replies-${width}-dark.png`), fullPage: true });
    await page.emulateMediaFeatures([]);
  }

  await page.setViewport({ width: 390, height: 844 });
  await page.goto(origin + '/index.html');
  await page.screenshot({ path: path.join(shots, 'home-phone.png'), fullPage: true });
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  await page.click('main table a').then(() => page.waitForNavigation()).catch(() => {});
  await page.screenshot({ path: path.join(shots, 'conference-phone-dark.png'), fullPage: true });
  await page.emulateMediaFeatures([]);
  await page.setViewport({ width: 1100, height: 900 });
  if (!coloured) fail('no ANSI-coloured span drawn in its colour');

  // The conversation page of the search word, for the README.
  const target = await watchedPage();
  await target.goto(origin + '/search.html');
  await target.waitForSelector('#site-search input[name=q]');
  await target.type('#site-search input[name=q]', word);
  await Promise.all([target.waitForNavigation(), target.keyboard.press('Enter')]);
  const result = `a[href*="#${hash}"]`;
  await target.waitForSelector(result, { timeout: 15000 }).catch(async (e) => {
    const shown = await target.$eval('#site-search', (s) => s.textContent);
    throw new Error(`no result leads to message ${hash}; the page shows: ${shown}`);
  });
  // A result's fields stand apart, and nothing goes out sideways.
  for (const width of [1280, 390]) {
    await target.setViewport({ width, height: 900 });
    const look = await target.evaluate(() => {
      const hit = document.querySelector('li.hit');
      const [dt, dd] = [hit.querySelector('dt'), hit.querySelector('dd')];
      return {
        wide: document.documentElement.scrollWidth > document.documentElement.clientWidth,
        apart: dt.getBoundingClientRect().right <= dd.getBoundingClientRect().left ||
          dt.getBoundingClientRect().bottom <= dd.getBoundingClientRect().top,
        excerpt: !!hit.querySelector('.excerpt') && hit.querySelector('.excerpt').textContent.length > 0,
      };
    });
    if (look.wide) fail(`the search results scroll sideways at ${width} px`);
    if (!look.apart) fail(`a search result's label runs into its field at ${width} px`);
    if (!look.excerpt) fail('a search result has no excerpt');
    await target.screenshot({ path: path.join(shots, `search-${width}.png`), fullPage: true });
  }
  await target.setViewport({ width: 1100, height: 900 });
  await Promise.all([target.waitForNavigation(), target.click(result)]);
  if (!target.url().endsWith('#' + hash)) fail('the search result led to ' + target.url());
  const text = await target.$eval(`h2[id="${hash}"]`, (h) => h.closest('article').textContent);
  if (!text.includes(word)) fail('the message searched for does not hold ' + word);
  await target.screenshot({ path: path.join(shots, 'conversation.png') });

  // Accessibility: axe-core on each kind of page. axe is put into the page
  // by the test, so the page's policy is set aside for it alone.
  const axePage = await browser.newPage();
  await axePage.setBypassCSP(true);
  const kinds = ['index.html', 'search.html',
    ...[/\/index\.html$/, /\/dates\.html$/, /\/\d{4}-\d\d\.html$/, /\/t\//, /\/m\//,
      /\/authors\/by-/, /\/authors\/[a-z0-9]+-[0-9a-f]{8}\.html$/].map((re) =>
      path.relative(site, htmlFiles(site).find((f) => re.test(f) && !f.endsWith(site + '/index.html'))))];
  for (const rel of kinds) {
    await axePage.goto(`${origin}/${rel.split(path.sep).join('/')}`);
    await axePage.addScriptTag({ path: path.join(here, 'node_modules/axe-core/axe.min.js') });
    const found = await axePage.evaluate(async () => (await window.axe.run()).violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`));
    for (const v of found) fail(`accessibility on ${rel}: ${v}`);
  }
} catch (e) {
  fail(String(e && e.stack ? e.stack : e));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(failures.length ? `${failures.length} failures` : 'site in the browser: all well');
process.exit(failures.length ? 1 : 0);
