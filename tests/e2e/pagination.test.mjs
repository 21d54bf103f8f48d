// Pages laid out in the core by the measuring probe (a book longer than 210,000 characters),
// drawn by the real web view: no page may overflow the page area. Also reports how much of
// the page the two safety lines and the rounding leave free on average.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

const CORPUS = process.env.ORLAVIN_CORPUS_DIR ?? join(ROOT, '..', 'shared', 'corpus');

/** The page shown and how its text sits in the page area. */
const measurePage = (driver, pageNumber) =>
  driver.waitFor(
    `const h = document.querySelector('.reader-header .page-indicator__current');
     const page = document.querySelector('.reader-page');
     const content = document.querySelector('.reader-content');
     if (!h || h.textContent !== String(arguments[0]) || !page || !content || document.querySelector('.reader-skeleton')) return false;
     if (!content.querySelector('p, h2')) return false;
     const available = Math.max(0, page.clientHeight - 64);
     return { page: arguments[0], available, content: content.scrollHeight, overflow: page.scrollHeight > page.clientHeight };`,
    { args: [pageNumber], timeout: 30000 },
  );

describe('pages laid out by the measuring probe', () => {
  let home;
  let cloud;
  let driver;
  let book;
  let shortBook;
  const user = { username: `pager${Date.now() % 100000}`, email: `pager${Date.now()}@example.org`, password: 'call-me-ishmael' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    const text = readFileSync(join(CORPUS, 'en-moby-dick-gutenberg.txt'), 'utf8').replace(/^\uFEFF/, '');
    assert.ok(text.length > 210000);
    book = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title: 'Moby-Dick', author: 'Herman Melville', language: 'en', text })).book;
    const alice = readFileSync(join(CORPUS, 'en-alice-gutenberg.txt'), 'utf8').replace(/^\uFEFF/, '');
    assert.ok(alice.length < 210000);
    shortBook = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title: 'Alice', author: 'Lewis Carroll', language: 'en', text: alice })).book;
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('no page of a long book overflows the page area', async () => {
    await driver.navigate(`orlavin://localhost/read/${book.id}`);
    const total = Number(
      await driver.waitFor(
        `const t = document.querySelector('.reader-header .page-indicator__total')?.textContent;
         return t && t !== '—' && Number(t) > 0 && t;`,
        { timeout: 120000 },
      ),
    );
    assert.ok(total > 300, `Moby-Dick in a 1600 × 1000 window has hundreds of pages, got ${total}`);

    // The opening pages, then pages spread over the whole book.
    const pages = new Set();
    for (let p = 1; p <= 15; p++) pages.add(p);
    for (let i = 1; i <= 40; i++) pages.add(Math.max(1, Math.round((total * i) / 41)));
    pages.add(total);
    const measured = [];
    for (const pageNumber of [...pages].sort((a, b) => a - b)) {
      await driver.invoke('reader.goToPage', { pageNumber });
      measured.push(await measurePage(driver, pageNumber));
    }
    const overflowing = measured.filter((m) => m.overflow || m.content > m.available);
    assert.deepEqual(overflowing, [], 'pages whose text does not fit the page area');

    // Free space of pages closed because the next sentence did not fit. Pages closed by a
    // chapter heading end early by design (Moby-Dick's contents list gives one page per
    // line), so only pages at least half full count.
    const full = measured.filter((m) => m.content * 2 >= m.available);
    const free = full.map((m) => m.available - m.content).sort((a, b) => a - b);
    assert.ok(free.length >= 10, `enough full pages to measure, got ${free.length}`);
    const median = free[Math.floor(free.length / 2)];
    const mean = free.reduce((a, b) => a + b, 0) / free.length;
    console.log(`# measuring probe, ${measured.length} of ${total} pages checked at 1600 × 1000: none overflows; ` +
      `free height below the text of the ${full.length} full ones: median ${median.toFixed(1)} px, mean ${mean.toFixed(1)} px, ` +
      `min ${free[0].toFixed(1)} px, max ${free[free.length - 1].toFixed(1)} px ` +
      `(line height ${(18 * 1.8).toFixed(1)} px; two safety lines = ${(2 * 18 * 1.8).toFixed(1)} px)`);
  });

  test('the page-render probe lays a short book out in the web view, without overflow', async () => {
    await driver.navigate(`orlavin://localhost/read/${shortBook.id}`);
    const total = Number(
      await driver.waitFor(
        `const t = document.querySelector('.reader-header .page-indicator__total')?.textContent;
         return t && t !== '—' && Number(t) > 0 && t;`,
        { timeout: 300000 },
      ),
    );
    const measured = [];
    for (const pageNumber of [1, 2, 3, Math.round(total / 3), Math.round(total / 2), total - 1]) {
      await driver.invoke('reader.goToPage', { pageNumber });
      measured.push(await measurePage(driver, pageNumber));
    }
    assert.deepEqual(measured.filter((m) => m.overflow || m.content > m.available), []);
    let runs = [];
    for (let i = 0; i < 100 && runs.length === 0; i++) {
      const log = readFileSync(home.logFile, 'utf8');
      runs = [...log.matchAll(/\[pageRenderProbe\] run measured (\{.*\})/g)].map((m) => JSON.parse(m[1]));
      if (runs.length === 0) await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(runs.length > 0, 'the page-render probe measured the short book');
    const run = runs[runs.length - 1];
    console.log(`# page-render probe: ${run.sentences} sentences measured in ${run.totalMs} ms (${run.meanMs} ms per sentence, ` +
      `bridge round trip and render included); ${total} pages`);
  });
});
