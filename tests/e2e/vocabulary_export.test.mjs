// The vocabulary export through the real window under Xvfb: a word marked in an open book goes
// to the file the desktop's save dialog names, with its chapter. The native dialog cannot be
// clicked here: in automation mode the host takes the path written in
// ORLAVIN_AUTOMATION_SAVE_FILE as the user's choice (an empty file is a cancelled dialog).
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

const CORPUS = process.env.ORLAVIN_CORPUS_DIR ?? join(ROOT, '..', 'shared', 'corpus');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The first two chapters of a real book, with the table of contents the import would store. */
function englishBook() {
  const text = readFileSync(join(CORPUS, 'en-alice-gutenberg.txt'), 'utf8').replace(/^\uFEFF/, '');
  const first = text.indexOf('CHAPTER I.', text.indexOf('CHAPTER I.') + 10);
  const end = text.indexOf('CHAPTER III.', first);
  const body = text.slice(first, end);
  const toc = ['CHAPTER I.', 'CHAPTER II.'].map((title) => ({ level: 1, title, charOffset: body.indexOf(title) }));
  return { title: "Alice's Adventures in Wonderland", author: 'Lewis Carroll', language: 'en', text: body, toc };
}

describe('the vocabulary export', () => {
  let home;
  let cloud;
  let driver;
  let book;
  let preset;
  let exports;
  const user = { username: `words${Date.now() % 100000}`, email: `words${Date.now()}@example.org`, password: 'down-the-hole' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    book = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', englishBook())).book;
    preset = join(home.dir, 'save-to.txt');
    exports = join(home.dir, 'exports');
    mkdirSync(exports, { recursive: true });
    writeFileSync(preset, '');
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin], env: { ORLAVIN_AUTOMATION_SAVE_FILE: preset } });
    await driver.signIn(user);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('writes the marked words with their chapter where the dialog says, and nothing when cancelled', async () => {
    await driver.navigate(`orlavin://localhost/read/${book.id}`);
    await driver.waitFor(
      `const total = document.querySelector('.reader-header .page-indicator__total')?.textContent;
       return !document.querySelector('.reader-skeleton') && !!total && total !== '—';`,
      { timeout: 60000 },
    );
    assert.equal((await driver.invoke('vocabulary.reader', { bookId: book.id, targetLang: 'de' })).ok, true);
    const entry = { word: 'tired', base: 'tired', pos: 'adjective', posCategory: 'adjective', meaning: 'müde, "erschöpft"' };
    const marked = await driver.invoke('vocabulary.mark', { bookId: book.id, word: 'tired', entry });
    assert.equal(marked.ok, true, JSON.stringify(marked));

    // The chapter label comes once the laid-out sentences are read.
    let state;
    for (let i = 0; i < 100; i++) {
      state = (await driver.invoke('vocabulary.reader', { bookId: book.id, targetLang: 'de' })).result;
      if (state.entries[0]?.chapter) break;
      await sleep(100);
    }
    assert.equal(state.entries[0].chapter, 'CHAPTER I.');

    const destination = join(exports, 'vocabulary.csv');
    writeFileSync(preset, `${destination}\n`);
    assert.deepEqual(await driver.invoke('vocabulary.exportCsv', { bookId: book.id }), { ok: true, result: true });
    const expected = '\uFEFFWord,Base Form,Meaning,Chapter\n"tired","tired","müde, ""erschöpft""","CHAPTER I."';
    assert.deepEqual(readFileSync(destination), Buffer.from(expected, 'utf8'));

    writeFileSync(preset, '');
    writeFileSync(destination, 'kept');
    assert.deepEqual(await driver.invoke('vocabulary.exportCsv', { bookId: book.id }), { ok: true, result: false });
    assert.equal(readFileSync(destination, 'utf8'), 'kept');
    assert.deepEqual(readdirSync(exports), ['vocabulary.csv']);
  });
});
