// The reading screen end to end: the real window under Xvfb, books created on the reference
// cloud service over loopback.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

const CORPUS = process.env.ORLAVIN_CORPUS_DIR ?? join(ROOT, '..', 'shared', 'corpus');
const SHOTS = join(ROOT, 'docs', 'screenshots');
const FAKETIME_LIB = '/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1';

const KEY = { ArrowRight: '\uE014', ArrowLeft: '\uE012', Enter: '\uE007' };
const screenIs = (screen) => `return !!document.querySelector('[data-screen="${screen}"]') && location.pathname;`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The opening chapters of a real book, with the table of contents the import would store. */
function englishBook() {
  const text = readFileSync(join(CORPUS, 'en-alice-gutenberg.txt'), 'utf8').replace(/^\uFEFF/, '');
  const first = text.indexOf('CHAPTER I.', text.indexOf('CHAPTER I.') + 10);
  const end = text.indexOf('CHAPTER IV.', first);
  const body = text.slice(first, end);
  const toc = ['CHAPTER I.', 'CHAPTER II.', 'CHAPTER III.'].map((title) => ({ level: 1, title, charOffset: body.indexOf(title) }));
  return { title: "Alice's Adventures in Wonderland", author: 'Lewis Carroll', language: 'en', text: body, toc };
}

function japaneseBook() {
  const text = readFileSync(join(CORPUS, 'ja-wagahaiwa-nekodearu-aozora.txt'), 'utf8').replace(/^\uFEFF/, '');
  return { title: '吾輩は猫である', author: '夏目漱石', language: 'ja', text: text.slice(0, 6000) };
}

/** Real key presses to whatever has the focus. */
async function pressKey(driver, keys) {
  const actions = [...keys].flatMap((key) => [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }]);
  await driver.request('POST', driver.s('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await driver.request('DELETE', driver.s('/actions'));
}

/** Opens the page field (focused, its number selected) and types over it. */
async function enterPage(driver, text) {
  await driver.click('.reader-header .page-indicator');
  await driver.waitFor('return document.activeElement?.classList.contains("page-indicator__field")');
  await pressKey(driver, text);
}

const pageState = (driver) =>
  driver.execute(`
    const header = document.querySelector('.reader-header');
    const content = document.querySelector('.reader-content');
    return {
      current: header?.querySelector('.page-indicator__current')?.textContent ?? null,
      total: header?.querySelector('.page-indicator__total')?.textContent ?? null,
      fontSize: content?.style.fontSize ?? null,
      // The page's text as the book has it, without the soft hyphens of the book themes.
      text: (content?.textContent ?? '').replaceAll('\u00ad', ''),
      paragraphs: content?.querySelectorAll('p, h2').length ?? 0,
      skeleton: !!document.querySelector('.reader-skeleton'),
    };`);

/** Waits for a page on screen (no skeleton) and, optionally, a known total. */
async function waitForPage(driver, { current, totalReady = false, timeout = 60000 } = {}) {
  return driver.waitFor(
    `const h = document.querySelector('.reader-header');
     const cur = h?.querySelector('.page-indicator__current')?.textContent;
     const total = h?.querySelector('.page-indicator__total')?.textContent;
     const shown = !document.querySelector('.reader-skeleton') && document.querySelectorAll('.reader-content p, .reader-content h2').length > 0;
     if (!shown || !cur) return false;
     if (arguments[0] !== null && cur !== String(arguments[0])) return false;
     if (arguments[1] && (!total || total === '—')) return false;
     return { current: Number(cur), total };`,
    { args: [current ?? null, totalReady], timeout },
  );
}

/** Records the time from the next key press to the next painted change of the page number. */
const armTurnTimer = (driver, key) =>
  driver.execute(
    `
    const t = (window.__turn = {});
    const indicator = () => document.querySelector('.reader-header .page-indicator__current')?.textContent;
    const before = indicator();
    window.addEventListener('keydown', (e) => { if (t.start === undefined && e.key === arguments[0]) t.start = e.timeStamp; }, { capture: true });
    const poll = () => {
      if (indicator() !== before && document.querySelector('.reader-content p')) {
        requestAnimationFrame(() => (t.painted = performance.now()));
      } else requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);`,
    [key],
  );
const turnTime = async (driver) =>
  Math.round(await driver.waitFor('const t = window.__turn; return t && t.painted !== undefined && t.start !== undefined && t.painted - t.start;'));

/** Opens a book with a fresh load and answers the time from navigation start to its first page painted. */
async function openBook(driver, bookId) {
  await driver.navigate(`orlavin://localhost/read/${bookId}`);
  return Math.round(
    await driver.executeAsync(`
      const done = arguments[arguments.length - 1];
      const check = () => {
        const shown = !document.querySelector('.reader-skeleton') && document.querySelector('.reader-content p, .reader-content h2');
        if (shown) requestAnimationFrame(() => done(performance.now()));
        else setTimeout(check, 5);
      };
      check();`),
  );
}

describe('the reading screen', () => {
  let home;
  let cloud;
  let driver;
  let token;
  let english;
  let japanese;
  const user = { username: `reader${Date.now() % 100000}`, email: `reader${Date.now()}@example.org`, password: 'through-the-glass' };
  const figures = [];

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    ({ sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user));
    english = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', englishBook())).book;
    japanese = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', japaneseBook())).book;
    // A stored default outside the allowed sizes, and a saved size for the English book.
    await cloudCall(cloud, token, 'PUT', '/api/v1/preferences/reading', { fontSize: 40 });
    await cloudCall(cloud, token, 'PUT', `/api/v1/books/${english.id}/settings`, { fontSize: 22 });
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
  });
  after(async () => {
    for (const line of figures) console.log(`# ${line}`);
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('the first page shows at the saved size, with the total once laid out', async () => {
    const cold = await openBook(driver, english.id);
    const state = await pageState(driver);
    assert.equal(state.fontSize, '22px');
    assert.equal(state.current, '1');
    const { total } = await waitForPage(driver, { totalReady: true, timeout: 120000 });
    assert.ok(Number(total) >= 5, `a few pages at least, got ${total}`);
    const warm = await openBook(driver, english.id);
    await waitForPage(driver, { current: 1, totalReady: true });
    figures.push(`opening a stored book to its first page painted: ${cold} ms the first time (layout computed), ${warm} ms when reopened (stored layout)`);
  });

  test('arrow keys turn pages; a page number typed into the field goes there, one out of range stays', async () => {
    await armTurnTimer(driver, 'ArrowRight');
    await pressKey(driver, KEY.ArrowRight);
    await waitForPage(driver, { current: 2 });
    figures.push(`page turn within the memory window (key press to new page painted): ${await turnTime(driver)} ms`);
    await pressKey(driver, KEY.ArrowLeft);
    await waitForPage(driver, { current: 1 });
    // The left arrow on the first page leaves it in place.
    await pressKey(driver, KEY.ArrowLeft);
    await sleep(300);
    assert.equal((await pageState(driver)).current, '1');

    const { total } = await waitForPage(driver, { totalReady: true });
    const far = Number(total) - 1;
    await armTurnTimer(driver, 'Enter');
    await enterPage(driver, `${far}${KEY.Enter}`);
    await waitForPage(driver, { current: far });
    figures.push(`page turn outside the memory window (page ${far} from page 1): ${await turnTime(driver)} ms`);

    await enterPage(driver, `${Number(total) + 50}${KEY.Enter}`);
    await sleep(500);
    const state = await pageState(driver);
    assert.equal(state.current, String(far));
    assert.equal(await driver.execute('return !!document.querySelector(".page-indicator__field")'), false);
  });

  test('a font-size change shows a dash for the total while it repaginates and keeps the reading position', async () => {
    await enterPage(driver, `3${KEY.Enter}`);
    await waitForPage(driver, { current: 3, totalReady: true });
    const before = await pageState(driver);
    const firstWords = before.text.trim().slice(0, 40);
    await driver.execute(`
      window.__totals = [];
      const seen = () => {
        const t = document.querySelector('.reader-header .page-indicator__total')?.textContent;
        const c = document.querySelector('.reader-header .page-indicator__current')?.textContent;
        if (t) window.__totals.push([c ?? null, t]);
      };
      new MutationObserver(seen).observe(document.querySelector('.reader-header'), { subtree: true, childList: true, characterData: true });`);
    await driver.click('.reader-header .font-size__plus');
    const after = await waitForPage(driver, { totalReady: true, timeout: 120000 });
    const seen = await driver.execute('return window.__totals');
    assert.ok(seen.some(([current, total]) => total === '—' && current !== null), `a dash with a page number shown: ${JSON.stringify(seen)}`);
    const state = await pageState(driver);
    assert.equal(state.fontSize, '23px');
    assert.ok(Number(after.total) >= Number(before.total), 'bigger text needs at least as many pages');
    assert.ok(state.text.includes(firstWords.slice(0, 25)), `the page still shows "${firstWords}": ${state.text.slice(0, 200)}`);
    // The book's size was saved, the user's default left alone.
    await sleep(1200);
    const settings = await cloudCall(cloud, token, 'GET', `/api/v1/books/${english.id}/settings`);
    assert.equal(settings.prefs.fontSize, 23);
    assert.equal((await cloudCall(cloud, token, 'GET', '/api/v1/preferences/reading')).prefs.fontSize, 40);
  });

  test('words are clickable in an English book; a selection of one character shows no toolbar, two do', async () => {
    const words = await driver.execute('return [...document.querySelectorAll(".reader-content .word--clickable")].slice(0, 3).map((w) => w.textContent)');
    assert.equal(words.length, 3);
    const select = (chars) =>
      driver.execute(
        `const word = [...document.querySelectorAll('.reader-content .word--clickable')].find((w) => w.textContent.length > 3);
         const range = document.createRange();
         range.setStart(word.firstChild, 0);
         range.setEnd(word.firstChild, arguments[0]);
         const sel = document.getSelection();
         sel.removeAllRanges();
         sel.addRange(range);`,
        [chars],
      );
    await select(1);
    await sleep(400);
    assert.equal(await driver.execute('return !!document.querySelector(".selection-toolbar")'), false);
    await select(2);
    await driver.waitFor('return !!document.querySelector(".selection-toolbar [data-action=analyze]")');
    await driver.execute('document.getSelection().removeAllRanges()');
  });

  test('Mod+f opens the search; matches are counted, Enter and the buttons wrap around, a chosen row shows its page', async () => {
    await openBook(driver, english.id);
    await waitForPage(driver, { totalReady: true, timeout: 120000 });
    await driver.click('.reader-header__title');
    await driver.request('POST', driver.s('/actions'), {
      actions: [{ type: 'key', id: 'keyboard', actions: [
        { type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 'f' }, { type: 'keyUp', value: 'f' }, { type: 'keyUp', value: '\uE009' },
      ] }],
    });
    await driver.request('DELETE', driver.s('/actions'));
    await driver.waitFor('return document.activeElement?.classList.contains("search-bar__input")');
    assert.equal(await driver.execute('return document.querySelector(".search-bar__input").placeholder'), 'Search...');
    // The index is built once the layout is ready; until then the counter says so.
    await driver.waitFor('return document.querySelector(".search-bar__counter").textContent === ""', { timeout: 60000 });
    await pressKey(driver, 'rabit');
    const counter = await driver.waitFor(
      'const c = document.querySelector(".search-bar__counter").textContent; return /^1 \\/ \\d+$/.test(c) && c;',
      { timeout: 20000 },
    );
    const count = Number(counter.split('/')[1]);
    assert.ok(count >= 3, `the misspelt "rabit" finds the Rabbit several times: ${counter}`);
    const rows = await driver.execute('return [...document.querySelectorAll(".search-result")].map((r) => r.textContent)');
    assert.equal(rows.length, count);
    assert.ok(rows.every((r) => /Page \d+/.test(r) && /rabbit/i.test(r)), rows.slice(0, 3).join(' | '));
    await pressKey(driver, KEY.Enter);
    await driver.waitFor(`return document.querySelector(".search-bar__counter").textContent === "2 / ${count}"`);
    await driver.click('.search-bar button[aria-label="Prev"]');
    await driver.click('.search-bar button[aria-label="Prev"]');
    await driver.waitFor(`return document.querySelector(".search-bar__counter").textContent === "${count} / ${count}"`);
    mkdirSync(SHOTS, { recursive: true });
    await driver.screenshot(join(SHOTS, 'reader-search-1600x1000.png'));
    // Choosing the last row goes to its page and closes the overlay.
    const label = rows[count - 1].match(/Page (\d+)/)[1];
    await driver.execute('const r = document.querySelectorAll(".search-result"); r[r.length - 1].click();');
    await driver.waitFor('return !document.querySelector(".search-overlay")');
    await waitForPage(driver, { current: Number(label) });
    assert.match((await pageState(driver)).text, /Rabbit/);
    // The header button opens it again; Escape closes it.
    await driver.click('.reader-header__search');
    await driver.waitFor('return document.activeElement?.classList.contains("search-bar__input")');
    await pressKey(driver, '\uE00C');
    await driver.waitFor('return !document.querySelector(".search-overlay")');
  });

  test('a query typed before the index is ready shows its results when it is; a re-layout keeps the index answering', async () => {
    // A book never opened here: its layout and its search index are made while the query waits.
    const text = readFileSync(join(CORPUS, 'en-alice-gutenberg.txt'), 'utf8').replace(/^\uFEFF/, '');
    const start = text.indexOf('CHAPTER IV.', text.indexOf('CHAPTER IV.') + 10);
    const body = text.slice(start, text.indexOf('CHAPTER VII.', start));
    const fresh = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title: 'Alice, chapters IV to VI', author: 'Lewis Carroll', language: 'en', text: body })).book;
    await driver.navigate(`orlavin://localhost/read/${fresh.id}`);
    await driver.waitFor('return !!document.querySelector(".reader-header__search")', { timeout: 60000 });
    await driver.click('.reader-header__search');
    await driver.waitFor('return document.activeElement?.classList.contains("search-bar__input")');
    await pressKey(driver, 'caterpillar');
    const typedWhile = await driver.execute('return document.querySelector(".search-bar__counter").textContent');
    const counter = await driver.waitFor(
      'const c = document.querySelector(".search-bar__counter").textContent; return /^1 \\/ \\d+$/.test(c) && c;',
      { timeout: 120000 },
    );
    const rows = await driver.execute('return [...document.querySelectorAll(".search-result")].map((r) => r.textContent)');
    assert.ok(rows.length >= 3 && rows.every((r) => /caterpillar/i.test(r)), `${counter}: ${rows.slice(0, 3).join(' | ')}`);
    figures.push(`search typed while the new book was prepared (counter "${typedWhile}" when typed): results shown without typing again`);

    // A font-size change lays the book out again; a query typed meanwhile is answered by the kept index.
    await pressKey(driver, '\uE00C');
    await driver.waitFor('return !document.querySelector(".search-overlay")');
    await waitForPage(driver, { totalReady: true, timeout: 120000 });
    await driver.click('.reader-header .font-size__plus');
    await driver.click('.reader-header__search');
    await driver.waitFor('return document.activeElement?.classList.contains("search-bar__input")');
    await pressKey(driver, 'mushroom');
    const total = await driver.execute('return document.querySelector(".reader-header .page-indicator__total")?.textContent ?? null');
    const again = await driver.waitFor(
      'const c = document.querySelector(".search-bar__counter").textContent; return /^1 \\/ \\d+$/.test(c) && c;',
      { timeout: 120000 },
    );
    const found = await driver.execute('return [...document.querySelectorAll(".search-result")].map((r) => r.textContent)');
    assert.ok(found.length >= 2 && found.every((r) => /mushroom/i.test(r)), `${again} (total "${total}" when typed): ${found.slice(0, 3).join(' | ')}`);
    await pressKey(driver, '\uE00C');
    await driver.waitFor('return !document.querySelector(".search-overlay")');
    await waitForPage(driver, { totalReady: true, timeout: 120000 });
  });

  test('a Japanese book shows plain text, and a stored default size of 40 loads as 18', async () => {
    await openBook(driver, japanese.id);
    const state = await pageState(driver);
    assert.equal(state.fontSize, '18px');
    assert.ok(state.text.length > 20);
    assert.equal(await driver.execute('return document.querySelectorAll(".reader-content [data-interactive]").length'), 0);
  });

  const overflows = [];
  test('screenshots of the light and dark themes at 1600 × 1000 and 1000 × 700', async () => {
    mkdirSync(SHOTS, { recursive: true });
    await openBook(driver, english.id);
    await waitForPage(driver, { totalReady: true, timeout: 120000 });
    for (const [width, height] of [
      [1600, 1000],
      [1000, 700],
    ]) {
      await driver.request('POST', driver.s('/window/rect'), { width, height });
      for (const theme of ['light', 'dark']) {
        // Each picture opens the book afresh at its window size.
        await openBook(driver, english.id);
        await waitForPage(driver, { totalReady: true, timeout: 120000 });
        await driver.click('.reader-menu__button');
        await driver.click(`[data-theme-choice=${theme}]`);
        // A press outside the header's right cluster closes the menu.
        await driver.click('.reader-header__title');
        await driver.waitFor(`return document.documentElement.getAttribute('data-theme') === '${theme}' && !document.querySelector('.reader-menu__panel')`);
        await sleep(500);
        await waitForPage(driver, { totalReady: true, timeout: 120000 });
        await sleep(800);
        const overflow = await driver.execute('const p = document.querySelector(".reader-page"); return p.scrollHeight - p.clientHeight;');
        overflows.push({ shot: `${theme}-${width}x${height}`, overflow });
        await driver.screenshot(join(SHOTS, `reader-${theme}-${width}x${height}.png`));
      }
    }
    assert.ok(existsSync(join(SHOTS, 'reader-dark-1000x700.png')));
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
  });

  // A page laid out for one window size must fit the page area drawn at that size.
  test('every page shown in the screenshots fits its page area', () => {
    assert.deepEqual(overflows.filter((o) => o.overflow > 0), []);
  });

  describe('the automatic theme follows the local clock', () => {
    for (const [clock, theme] of [
      ['05:59:00', 'dark'],
      ['06:00:00', 'light'],
      ['18:00:00', 'dark'],
    ]) {
      test(`at ${clock.slice(0, 5)} the reader is ${theme}`, { skip: !existsSync(FAKETIME_LIB) && 'libfaketime is not installed' }, async () => {
        await driver.quit();
        const settingsFile = join(home.dataDir, 'settings.json');
        const settings = JSON.parse(readFileSync(settingsFile, 'utf8'));
        writeFileSync(settingsFile, JSON.stringify({ ...settings, 'orlavin-theme': theme === 'dark' ? 'light' : 'dark', 'orlavin-theme-mode': 'auto' }));
        const day = new Date().toISOString().slice(0, 10);
        const clocked = {
          ...home,
          env: {
            ...home.env,
            TZ: 'UTC',
            LD_PRELOAD: FAKETIME_LIB,
            FAKETIME: `@${day} ${clock}`,
            // GLib needs a real monotonic clock; only the wall clock moves.
            FAKETIME_DONT_FAKE_MONOTONIC: '1',
            FAKETIME_ONLY_CMDS: 'orlavin,WebKitWebProcess',
          },
        };
        driver = await Driver.start(clocked, { args: ['--cloud', cloud.origin] });
        await driver.navigate(`orlavin://localhost/read/${english.id}`);
        await driver.waitFor(screenIs('read'), { timeout: 60000 }).catch((e) => {
          // The log's end tells why the reading screen did not come.
          const log = existsSync(home.logFile) ? readFileSync(home.logFile, 'utf8').split('\n').slice(-30).join('\n') : '(no log)';
          throw new Error(`${e.message}\n${log}`);
        });
        const applied = await driver.waitFor(`const t = document.documentElement.getAttribute('data-theme'); return t === arguments[0] && t;`, { args: [theme] });
        assert.equal(applied, theme);
        const hour = await driver.execute('return new Date().getHours()');
        assert.equal(hour, Number(clock.slice(0, 2)));
      });
    }
  });
});

describe('closing the window', () => {
  let home;
  let cloud;
  let driver;
  let book;
  const user = { username: `closer${Date.now() % 100000}`, email: `closer${Date.now()}@example.org`, password: 'through-the-glass' };
  const exits = () => (existsSync(home.logFile) ? readFileSync(home.logFile, 'utf8').match(/\[host\] exit/g)?.length ?? 0 : 0);

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    book = (await cloudCall(cloud, sessionToken, 'POST', '/api/v1/users/me/books', englishBook())).book;
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('a page turned just before the window closes is where the book opens on the next start', async () => {
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
    await openBook(driver, book.id);
    await waitForPage(driver, { current: 1, totalReady: true, timeout: 120000 });
    // Without the cloud only what is stored on this device can keep the page turned.
    const port = cloud.port;
    await cloud.stop();
    for (const page of [2, 3]) {
      await pressKey(driver, KEY.ArrowRight);
      await waitForPage(driver, { current: page });
    }

    const before = exits();
    await driver.request('DELETE', driver.s('/window'));
    for (let i = 0; i < 200 && exits() === before; i++) await sleep(50);
    assert.equal(exits(), before + 1, 'the application ended');
    await driver.quit();

    cloud = await Cloud.start(home, { port });
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    // Still signed in: the start lands on the home screen.
    await driver.waitFor(screenIs('home'), { timeout: 30000 });
    await openBook(driver, book.id);
    const shown = await waitForPage(driver, { totalReady: true, timeout: 120000 });
    assert.equal(shown.current, 3, readFileSync(home.logFile, 'utf8').split('\n').slice(-40).join('\n'));
  });
});
