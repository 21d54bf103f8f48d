// The home screen's notes tab end to end: notes made in two books on the reference cloud service
// appear as cards, newest first; the language and time filters, the search and the page size
// live in the address; a card opens the reader at the page the note was made on.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

const CORPUS = process.env.ORLAVIN_CORPUS_DIR ?? join(ROOT, '..', 'shared', 'corpus');
// Pictures for a person to look at; outside the tracked tree.
const SHOTS = process.env.ORLAVIN_SHOTS ?? join(ROOT, 'build', 'e2e-shots');
const sql = (db, statement) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, statement], { encoding: 'utf8' }).trim();
const quote = (text) => `'${String(text).replaceAll("'", "''")}'`;

const cards = 'document.querySelectorAll("[data-testid=notes-tab] [data-testid=note-card]")';
const listed = (n) => `${cards}.length === ${n} && !document.querySelector("[data-testid=notes-loading]")`;
const cardCount = (n) => `return ${listed(n)};`;
const cardIds = (driver) => driver.execute(`return [...${cards}].map((c) => c.getAttribute("data-note"))`);
const corpusText = (file, from, length) => {
  const text = readFileSync(join(CORPUS, file), 'utf8').replace(/^\uFEFF/, '').replaceAll('\r\n', '\n');
  const start = text.indexOf(from);
  assert.ok(start >= 0, `${from} in ${file}`);
  return text.slice(start, start + length);
};

describe("the home screen's notes tab", () => {
  let home;
  let cloud;
  let driver;
  let alice;
  let cat;
  // Newest first, as the tab lists them: the cat's two notes were made last.
  const made = [];
  const user = { username: `notes${Date.now() % 100000}`, email: `notes${Date.now()}@example.org`, password: 'down-the-rabbit-hole' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    const addBook = async (title, author, language, text) =>
      (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title, author, language, text })).book;
    const german = corpusText('de-alice-gutenberg.txt', 'Erstes Kapitel', 30000);
    const japanese = corpusText('ja-wagahaiwa-nekodearu-aozora.txt', '　吾輩《わがはい》は猫である。', 4000);
    alice = await addBook("Alice's Abenteuer im Wunderland", 'Lewis Carroll', 'de', german);
    cat = await addBook('吾輩は猫である', '夏目漱石', 'ja', japanese);
    const note = async (book, text, passage, page, extra = {}) => {
      const start = text.indexOf(passage);
      assert.ok(start >= 0, passage);
      const body = { bookId: book.id, page, highlightedText: passage, title: '', note: '', color: 'yellow', startOffset: start, endOffset: start + passage.length, ...extra };
      const created = (await cloudCall(cloud, token, 'POST', '/api/v1/notes', body)).note;
      made.unshift(created);
      return created;
    };
    // Eleven notes in Alice, one of them on page 3 with a text of its own, and two in the cat.
    const sentences = german.match(/[A-ZÄÖÜ»][^.!?]{30,160}[.!?]/g);
    for (let i = 0; i < 10; i++) await note(alice, german, sentences[i * 5], 1 + (i % 2), { color: ['yellow', 'green', 'blue', 'pink', 'violet'][i % 5] });
    await note(alice, german, 'ein weißes Kaninchen mit rothen Augen', 3, { color: 'green', note: 'Das Kaninchen bringt die Geschichte in Gang.' });
    await note(cat, japanese, '名前はまだ無い。', 1, { color: 'pink', note: '有名な書き出し。' });
    await note(cat, japanese, '何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。', 1, { color: 'blue' });
    // The three oldest were made two months ago.
    const db = join(home.dir, 'cloud', 'orlavin-cloud.db');
    const old = new Date(Date.now() - 60 * 86400e3).toISOString();
    const oldest = made.slice(-3).map((n) => quote(n.id)).join(', ');
    assert.equal(sql(db, `UPDATE notes SET created_at = ${quote(old)} WHERE id IN (${oldest}); SELECT changes();`), '3');

    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('"/?tab=notes" opens the tab on the notes of both books, twelve to a page, newest first', async () => {
    // The shelf is the remembered tab; the address wins.
    await driver.waitFor('return !!document.querySelector("[data-testid=tab-shelf][aria-current=page]")');
    await driver.navigate('orlavin://localhost/?tab=notes');
    await driver.waitFor(cardCount(12));
    await driver.waitForText('[data-testid=notes-tab-stats]', '13 Notes');
    assert.deepEqual(await cardIds(driver), made.slice(0, 12).map((n) => n.id));
    const first = await driver.execute(
      `const c = ${cards}[0]; return { href: c.getAttribute("href"), text: c.querySelector("[data-testid=note-card-text]")?.textContent ?? null,
         book: c.querySelector("[data-testid=note-card-book]").textContent, lang: c.querySelector("[data-testid=note-card-lang]").textContent,
         page: c.querySelector("[data-testid=note-card-page]").textContent, stripe: getComputedStyle(c).borderLeftColor }`,
    );
    assert.deepEqual(first, { href: `/read/${cat.id}?page=1`, text: null, book: '吾輩は猫である', lang: 'Japanese', page: 'p.1', stripe: 'rgb(59, 130, 246)' });

    await driver.click('[data-testid=notes-tab] .lib-pagination button:last-child');
    await driver.waitFor(`return location.search === "?tab=notes&page=2" && ${listed(1)}`);
    assert.deepEqual(await cardIds(driver), [made[12].id]);
  });

  test('the language and time filters and the search narrow the list and start on page 1', async () => {
    await driver.navigate('orlavin://localhost/?tab=notes&page=2');
    await driver.waitFor(cardCount(1));
    await driver.click('[data-testid=notes-tab-language] button');
    await driver.click('[data-testid=notes-tab-language] [data-value=ja]');
    await driver.waitFor(`return location.search === "?tab=notes&lang=ja" && ${listed(2)}`);
    assert.deepEqual(await cardIds(driver), made.slice(0, 2).map((n) => n.id));
    await driver.waitForText('[data-testid=notes-tab-stats]', '2 Notes');

    await driver.click('[data-testid=notes-tab-language] button');
    await driver.click('[data-testid=notes-tab-language] [data-value=all]');
    await driver.click('[data-testid=notes-tab-time] button');
    await driver.click('[data-testid=notes-tab-time] [data-value=week]');
    await driver.waitFor(`return location.search === "?tab=notes&time=week" && ${listed(10)}`);
    assert.deepEqual(await cardIds(driver), made.slice(0, 10).map((n) => n.id));

    // The search finds the note's own text, and a book by its title.
    await driver.type('[data-testid=notes-tab-search]', 'Geschichte in Gang');
    const rabbit = made.find((n) => n.page === 3);
    await driver.waitFor(`return location.search === "?tab=notes&time=week&q=Geschichte+in+Gang" && ${listed(1)} && ${cards}[0].getAttribute("data-note") === arguments[0]`, { args: [rabbit.id] });
    await driver.type('[data-testid=notes-tab-search]', '吾輩は猫');
    await driver.waitFor(cardCount(2));
    await driver.type('[data-testid=notes-tab-search]', 'kein solcher Satz');
    await driver.waitForText('[data-testid=notes-tab-empty]', 'No notes yet');
  });

  test('the page size comes from the address and the page buttons follow it', async () => {
    await driver.navigate('orlavin://localhost/?tab=notes&pageSize=5');
    await driver.waitFor(cardCount(5));
    const buttons = await driver.execute('return [...document.querySelectorAll("[data-testid=notes-tab] .lib-pagination button")].map((b) => b.textContent)');
    assert.deepEqual(buttons, ['Prev', '1', '2', '3', 'Next']);
    await driver.click('[data-testid=notes-tab] .lib-pagination button:nth-child(4)');
    await driver.waitFor(`return location.search === "?tab=notes&pageSize=5&page=3" && ${listed(3)}`);
    assert.deepEqual(await cardIds(driver), made.slice(10, 13).map((n) => n.id));
  });

  test('a card opens the reader on its book at the page the note was made on', async () => {
    const rabbit = made.find((n) => n.page === 3);
    await driver.navigate('orlavin://localhost/?tab=notes&q=Kaninchen+mit+rothen');
    await driver.waitFor(cardCount(1));
    const link = await driver.execute(`return document.querySelector('[data-testid=note-card][data-note="${rabbit.id}"]').getAttribute('href')`);
    assert.equal(link, `/read/${alice.id}?page=3`);
    await driver.click(`[data-testid=note-card][data-note="${rabbit.id}"]`);
    await driver.waitFor(`return location.pathname === "/read/${alice.id}" && document.querySelector(".reader-header .page-indicator__current")?.textContent === "3"`, { timeout: 60000 });
  });

  test('screenshots in English and Japanese at both window sizes', async () => {
    mkdirSync(SHOTS, { recursive: true });
    for (const locale of ['en', 'ja']) {
      await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: locale });
      for (const [width, height] of [[1600, 1000], [1000, 700]]) {
        await driver.resize(width, height);
        await driver.navigate('orlavin://localhost/?tab=notes');
        await driver.waitFor(cardCount(12));
        await driver.settle();
        await driver.screenshot(join(SHOTS, `notes-tab-${locale}-${width}x${height}.png`));
      }
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
  });
});
