// Layouts made in the real window: the page-render probe answering a page's candidates at
// once cuts the same pages as measuring sentence by sentence; a theme change that changes the
// page typography lays the book out again at the same place, and no page overflows in
// either typography at either window size; a German book is hyphenated where the core measured.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

const CORPUS = process.env.ORLAVIN_CORPUS_DIR ?? join(ROOT, '..', 'shared', 'corpus');
const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const corpus = (name) => readFileSync(join(CORPUS, name), 'utf8').replace(/^\uFEFF/, '');

/** Navigates to the book; milliseconds from navigation to the first page painted and to every page known. */
async function openTimed(driver, bookId) {
  await driver.navigate(`orlavin://localhost/read/${bookId}`);
  return driver.executeAsync(`
    const done = arguments[arguments.length - 1];
    let first = null;
    const check = () => {
      const shown = !document.querySelector('.reader-skeleton') && document.querySelector('.reader-content p, .reader-content h2');
      if (shown && first === null) first = performance.now();
      const total = document.querySelector('.reader-header .page-indicator__total')?.textContent;
      if (first !== null && total && total !== '—' && Number(total) > 0) {
        const all = performance.now();
        requestAnimationFrame(() => done({ firstPage: Math.round(first), allPages: Math.round(all), total: Number(total) }));
      } else setTimeout(check, 2);
    };
    check();`);
}

/** The stored layout of the book holding `needle`: the first sentence of each page, once committed. */
async function storedPages(home, needle) {
  const db = join(home.dataDir, 'orlavin.db');
  const hash = `(SELECT content_hash FROM sentences_real WHERE display_text LIKE '%${needle}%' LIMIT 1)`;
  for (let i = 0; i < 200; i++) {
    const meta = execFileSync('sqlite3', [db, `SELECT total_pages FROM sentence_meta WHERE content_hash = ${hash}`]).toString().trim();
    if (meta) {
      const rows = execFileSync('sqlite3', [
        db,
        `SELECT page_number || ':' || MIN(sentence_idx) FROM sentences_real WHERE content_hash = ${hash} GROUP BY page_number ORDER BY page_number`,
      ]);
      return { pages: rows.toString().trim().split('\n') };
    }
    await sleep(100);
  }
  throw new Error('no stored layout');
}

// A text found only in each book, to find its stored layout.
const NEEDLES = { alice: 'Down the Rabbit-Hole', aliceDe: 'Erstes Kapitel', german: 'Habe nun, ach!' };

function storedTypographyOf(home, needle) {
  const sql = `SELECT typography FROM sentence_meta WHERE content_hash =
                 (SELECT content_hash FROM sentences_real WHERE display_text LIKE '%${needle}%' LIMIT 1)`;
  return execFileSync('sqlite3', [join(home.dataDir, 'orlavin.db'), sql]).toString().trim();
}

const probeRuns = (home) =>
  [...readFileSync(home.logFile, 'utf8').matchAll(/\[pageRenderProbe\] run measured (\{.*\})/g)].map((m) => JSON.parse(m[1]));

async function startSession(cloud, user, env = {}) {
  const home = makeHome();
  const driver = await Driver.start(home, { args: ['--cloud', cloud.origin], env });
  // A book laid out sentence by sentence on a busy machine takes longer than WebDriver's
  // default 30 s for a script: the waits below allow two minutes.
  await driver.request('POST', driver.s('/timeouts'), { script: 120000 });
  await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
  await driver.signIn(user);
  return { home, driver };
}

describe('reader layouts in the real window', () => {
  let cloud;
  let token;
  const user = { username: `layout${Date.now() % 100000}`, email: `layout${Date.now()}@example.org`, password: 'down-the-rabbit-hole' };
  const books = {};

  before(async () => {
    const home = makeHome();
    cloud = await Cloud.start(home);
    ({ sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user));
    const add = async (title, language, text) =>
      (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title, author: 'Corpus', language, text })).book;
    books.alice = await add('Alice', 'en', corpus('en-alice-gutenberg.txt'));
    books.aliceDe = await add('Alice (de)', 'de', corpus('de-alice-gutenberg.txt'));
    // Longer than 210,000 characters: laid out by the measuring probe, hyphenated in the book themes.
    const german = corpus('de-alice-gutenberg.txt') + '\n\n' + corpus('de-faust1-gutenberg.txt');
    assert.ok(german.length > 210000);
    books.german = await add('Alice und Faust', 'de', german);
  });
  after(async () => {
    await cloud?.stop();
  });

  test('the page-render probe cuts the same pages whether it answers a page at once or sentence by sentence', async () => {
    const figures = [];
    const layouts = {};
    for (const [mode, env] of [
      ['batched', {}],
      ['sentence by sentence', { ORLAVIN_PAGE_RENDER_BATCH: '1' }],
    ]) {
      const { home, driver } = await startSession(cloud, user, env);
      try {
        for (const key of ['alice', 'aliceDe']) {
          const book = books[key];
          const opened = await openTimed(driver, book.id);
          const stored = await storedPages(home, NEEDLES[key]);
          (layouts[key] ??= {})[mode] = stored.pages;
          const run = probeRuns(home).at(-1);
          figures.push(`${key} ${mode}: first page ${opened.firstPage} ms, every page ${opened.allPages} ms after navigation; ` +
            `${opened.total} pages; probe ${run?.sentences} sentences in ${run?.requests} requests, ${run?.totalMs} ms`);
        }
      } finally {
        await driver.quit();
        home.remove();
      }
    }
    console.log('# ' + figures.join('\n# '));
    for (const key of Object.keys(layouts)) {
      assert.ok(layouts[key].batched.length > 50, `${key} has pages`);
      assert.deepEqual(layouts[key].batched, layouts[key]['sentence by sentence'], `${key}: page starts differ`);
    }
  });

  describe('a theme change that changes the typography', () => {
    let home;
    let driver;
    before(async () => {
      ({ home, driver } = await startSession(cloud, user));
      mkdirSync(SHOTS, { recursive: true });
    });
    after(async () => {
      await driver?.quit();
      home?.remove();
    });

    // Page text as the book has it: without the soft hyphens of the hyphenating typography.
    /** The start of the first paragraph of the page shown: the place a re-layout must keep. */
    const place = () =>
      driver.execute(`const c = document.querySelector('.reader-content p, .reader-content h2'); return c ? c.textContent.replaceAll('\\u00ad', '').slice(0, 30) : '';`);
    const pageText = () => driver.execute(`return (document.querySelector('.reader-content')?.textContent ?? '').replaceAll('\\u00ad', '');`);
    const currentPage = () => driver.execute(`return Number(document.querySelector('.reader-header .page-indicator__current')?.textContent)`);
    const goTo = async (pageNumber) => {
      await driver.invoke('reader.goToPage', { pageNumber });
      await driver.waitFor(`return document.querySelector('.reader-header .page-indicator__current')?.textContent === '${pageNumber}'`);
    };
    const waitForLayout = () =>
      driver.waitFor(
        `const total = document.querySelector('.reader-header .page-indicator__total')?.textContent;
         const cur = document.querySelector('.reader-header .page-indicator__current')?.textContent;
         const shown = !document.querySelector('.reader-skeleton') && document.querySelector('.reader-content p, .reader-content h2');
         return shown && cur && total && total !== '—' && { current: Number(cur), total: Number(total) };`,
        { timeout: 120000 },
      );
    const storedTypography = (key) => storedTypographyOf(home, NEEDLES[key]);
    const chooseTheme = async (theme) => {
      await driver.click('.reader-menu__button');
      await driver.click(`[data-theme-choice=${theme}]`);
      await driver.click('.reader-header__title');
      await driver.waitFor(`return document.documentElement.getAttribute('data-theme') === '${theme}' && !document.querySelector('.reader-menu__panel')`);
    };
    /** Pages spread over the book: none may overflow the page area. */
    const overflowingPages = async (total, count) => {
      const out = [];
      const pages = new Set([1, 2, 3, total]);
      for (let i = 1; i <= count; i++) pages.add(Math.max(1, Math.round((total * i) / (count + 1))));
      for (const pageNumber of [...pages].sort((a, b) => a - b)) {
        await driver.invoke('reader.goToPage', { pageNumber });
        const m = await driver.waitFor(
          `const cur = document.querySelector('.reader-header .page-indicator__current')?.textContent;
           const page = document.querySelector('.reader-page');
           const content = document.querySelector('.reader-content');
           if (cur !== String(arguments[0]) || !content || !content.querySelector('p, h2')) return false;
           return { page: arguments[0], content: content.scrollHeight, available: Math.max(0, page.clientHeight - 64),
                    overflow: page.scrollHeight > page.clientHeight };`,
          { args: [pageNumber], timeout: 30000 },
        );
        if (m.overflow || m.content > m.available) out.push(m);
      }
      return out;
    };

    for (const [width, height] of [
      [1600, 1000],
      [1000, 700],
    ]) {
      for (const key of ['german', 'alice']) {
        test(`${key === 'german' ? 'a long German book (measuring probe)' : 'Alice (page-render probe)'} at ${width} × ${height}: light → dark → light keeps the place, no page overflows`, async () => {
          await driver.request('POST', driver.s('/window/rect'), { width, height });
          await driver.navigate(`orlavin://localhost/read/${books[key].id}`);
          await waitForLayout();
          await chooseTheme('light');
          let { total } = await waitForLayout();
          // A place in the middle of the book.
          await goTo(Math.round(total * 0.4));
          for (const theme of ['dark', 'light']) {
            const before = await place();
            await chooseTheme(theme);
            // The book is laid out again for the theme's typography and the new layout stored.
            const wanted = theme === 'dark' ? 'plain' : 'book';
            for (let i = 0; i < 600 && storedTypography(key) !== wanted; i++) await sleep(100);
            assert.equal(storedTypography(key), wanted, `${theme}: the stored layout's typography`);
            ({ total } = await waitForLayout());
            await sleep(300);
            const now = await pageText();
            assert.ok(now.includes(before), `${theme}: the page shown holds the place read before ("${before}"), got "${now.slice(0, 120)}"`);
            await driver.screenshot(join(SHOTS, `layout-${key}-${theme}-${width}x${height}.png`));
            const placePage = await currentPage();
            assert.deepEqual(await overflowingPages(total, 12), [], `${theme}: pages that overflow`);
            await goTo(placePage);
          }
        });
      }
    }

    test('a German page and its probe copy carry the book language, and the page hyphenates where the core measured', async () => {
      await driver.request('POST', driver.s('/window/rect'), { width: 1000, height: 700 });
      await driver.navigate(`orlavin://localhost/read/${books.german.id}`);
      await waitForLayout();
      await chooseTheme('light');
      const { total } = await waitForLayout();
      await driver.invoke('reader.goToPage', { pageNumber: Math.round(total / 5) });
      await sleep(300);
      const seen = await driver.execute(`
        const content = document.querySelector('.reader-content');
        const probe = document.querySelector('.reader-probe-content');
        // The web view breaks words only at the soft hyphens the core sent: the same
        // paragraphs without them take more height.
        let saved = 0;
        for (const p of content.querySelectorAll('p')) {
          const copy = p.cloneNode(true);
          copy.style.width = getComputedStyle(p).width;
          copy.style.position = 'absolute';
          copy.style.visibility = 'hidden';
          const walker = document.createTreeWalker(copy, NodeFilter.SHOW_TEXT);
          for (let n = walker.nextNode(); n; n = walker.nextNode()) n.data = n.data.replaceAll('\\u00ad', '');
          p.parentElement.appendChild(copy);
          saved += copy.getBoundingClientRect().height - p.getBoundingClientRect().height;
          copy.remove();
        }
        const style = getComputedStyle(content.querySelector('p'));
        return { lang: content.getAttribute('lang'), probeLang: probe.getAttribute('lang'), hyphens: style.webkitHyphens ?? style.hyphens,
                 softHyphens: (content.textContent.match(/\\u00ad/g) ?? []).length, saved };`);
      assert.equal(seen.lang, 'de');
      assert.equal(seen.probeLang, 'de');
      assert.equal(seen.hyphens, 'manual', 'the web view does not load a hyphenation dictionary of its own');
      assert.ok(seen.softHyphens > 20, `soft hyphens on the page: ${seen.softHyphens}`);
      assert.deepEqual(await overflowingPages(total, 12), [], 'German pages that overflow');
      console.log(`# German page: ${seen.softHyphens} soft hyphens; height they save against the same paragraphs without them: ${seen.saved} px`);
    });
  });
});
