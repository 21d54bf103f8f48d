// Marking words in the real window: the popover's button adds a looked-up word with its context,
// the word is underlined and numbered, the margin and the side panel list it, the panel exports
// the CSV file through the save dialog's stand-in, and a word marked while the cloud is away shows
// at once and reaches the cloud once it is back, the reader following its new id.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { tapWord, waitForSettledPage } from './lib/page.mjs';
import { Cloud, Driver, ROOT, cloudCall, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');

function germanBook() {
  const chapter = (title, sentences) => `${title}\n\n${sentences.join(' ')}\n\n`;
  const text =
    chapter('Erstes Kapitel', [
      'Das Haus stand am Ende der Straße, und niemand wohnte mehr darin.',
      'Vor dem Haus wuchs ein alter Baum mit breiten Ästen.',
      'Die Kinder des Dorfes spielten oft im Schatten des Baumes.',
      'Im Sommer war es dort kühl und still.',
      'Im Winter lag der Schnee hoch auf dem Dach.',
      'Niemand wusste, wem es gehörte.',
    ]) +
    chapter('Zweites Kapitel', [
      'Eines Morgens kam ein Fremder in das Dorf und fragte nach dem Haus.',
      'Er trug einen grauen Mantel und einen kleinen Koffer.',
      'Die Leute sahen ihm lange nach.',
      'Am Abend brannte Licht hinter den Fenstern.',
      'Am nächsten Tag war der Garten gemäht.',
      'So begann die Geschichte des Fremden.',
    ]);
  // The table of contents as an import finds it: where each chapter's heading stands.
  const toc = ['Erstes Kapitel', 'Zweites Kapitel'].map((title) => ({ level: 1, title, charOffset: text.indexOf(title) }));
  return { title: 'Das Haus am Ende der Straße', author: 'Anonym', language: 'de', text, toc };
}

const dictionary = [
  { word: 'Haus', language: 'de', targetLang: 'en', pos: 'Nomen', posCategory: 'noun', baseForm: 'Haus', meaning: 'house', nounInfo: { gender: 'das', plural: 'Häuser' } },
  { word: 'Baum', language: 'de', targetLang: 'en', pos: 'Nomen', posCategory: 'noun', baseForm: 'Baum', meaning: 'tree', nounInfo: { gender: 'der', plural: 'Bäume' } },
];

const popoverReady = (driver) => driver.waitFor('return document.querySelector("[data-testid=word-popover-mark]")?.textContent');
const readerVocabulary = async (driver, bookId) => {
  const reply = await driver.invoke('vocabulary.reader', { bookId, targetLang: 'en' });
  assert.ok(reply.ok, JSON.stringify(reply));
  return reply.result;
};

describe('marking words while reading', () => {
  let home;
  let cloud;
  let driver;
  let token;
  let book;
  const saveTarget = () => join(home.dir, 'export', 'mine.csv');
  const user = { username: `vocab${Date.now() % 100000}`, email: `vocab${Date.now()}@example.org`, password: 'a-long-password-1' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    ({ sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user));
    book = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', germanBook())).book;
    for (const entry of dictionary) await cloudCall(cloud, token, 'POST', '/api/v1/dictionary/entries', entry);
    mkdirSync(join(home.dir, 'export'), { recursive: true });
    mkdirSync(SHOTS, { recursive: true });
    const chooser = join(home.dir, 'save-choice.txt');
    writeFileSync(chooser, saveTarget());
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin], env: { ORLAVIN_AUTOMATION_SAVE_FILE: chooser } });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
    await driver.navigate(`orlavin://localhost/read/${book.id}`);
    await waitForSettledPage(driver);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('a marked word is underlined, numbered and listed with its context, and the popover offers removal', async () => {
    await tapWord(driver, 'Haus');
    assert.equal(await popoverReady(driver), 'Add to Vocab');
    await driver.click('[data-testid=word-popover-mark]');
    await driver.waitFor('return document.querySelector("[data-testid=word-popover-mark]")?.textContent === "Remove from Vocab"');

    const marked = await driver.execute('return [...document.querySelectorAll(".reader-content .word--marked")].map((w) => w.textContent)');
    assert.ok(marked.length >= 2 && marked.every((w) => w === 'Haus'), `every "Haus" on the page is marked: ${marked}`);
    assert.equal(await driver.execute('return document.querySelector(".reader-content .word-number")?.textContent'), '1');
    // A noun is kept with its article.
    assert.deepEqual(await driver.execute('return [...document.querySelectorAll(".vocab-margin__word")].map((w) => w.textContent)'), ['das Haus']);

    const [entry] = (await cloudCall(cloud, token, 'GET', `/api/v1/vocabulary?bookId=${book.id}`)).entries;
    assert.equal(entry.word, 'Haus');
    assert.equal(entry.meaning, 'house');
    assert.match(entry.context, /Das Haus stand am Ende der Straße/);
    assert.equal(germanBook().text.slice(entry.rawStart, entry.rawStart + 4), 'Haus');

    for (const [width, height] of [[1600, 1000], [1000, 700]]) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `vocab-popover-${width}x${height}.png`));
    }
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
  });

  test('the side panel lists the word with its chapter and exports the CSV file', async () => {
    await driver.execute('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))');
    await driver.click('.reader-menu__button');
    await driver.click('[data-action=vocabulary]');
    await driver.waitForText('[data-testid=vocab-panel]', '1 words');
    // The panel slides in: a click during the slide may land beside it and close it.
    await driver.waitFor('return document.querySelector("[data-testid=vocab-panel]").getAnimations().every((a) => a.playState === "finished")');
    assert.equal(await driver.execute('return document.querySelector(".vocab-panel__chapter")?.textContent'), 'Erstes Kapitel');
    await driver.click('[data-testid=vocab-export]');
    let bytes;
    for (let i = 0; i < 100 && !bytes; i++) {
      try {
        bytes = readFileSync(saveTarget());
      } catch {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    assert.ok(bytes, 'the file was written where the dialog chose');
    assert.equal(bytes.toString('utf8'), '\ufeffWord,Base Form,Meaning,Chapter\n"Haus","das Haus","house","Erstes Kapitel"');
    for (const locale of ['en', 'ja']) {
      await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: locale });
      await driver.navigate(`orlavin://localhost/read/${book.id}`);
      await driver.waitFor('return !document.querySelector(".reader-skeleton") && !!document.querySelector(".reader-content .word--marked")', { timeout: 60000 });
      await driver.click('.reader-menu__button');
      await driver.click('[data-action=vocabulary]');
      await driver.waitFor('return !!document.querySelector(".vocab-panel__row")');
      for (const [width, height] of [[1600, 1000], [1000, 700]]) {
        await driver.resize(width, height);
        await driver.screenshot(join(SHOTS, `vocab-panel-${locale}-${width}x${height}.png`));
      }
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.navigate(`orlavin://localhost/read/${book.id}`);
    await driver.waitFor('return !document.querySelector(".reader-skeleton") && !!document.querySelector(".reader-content .word--marked")', { timeout: 60000 });
  });

  test('a word marked while the cloud is away shows at once, then reaches the cloud under its new id', async () => {
    // Looked up once online, so the dictionary cache answers while the cloud is away.
    await tapWord(driver, 'Baum');
    await popoverReady(driver);
    await driver.execute('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))');
    const port = cloud.port;
    await cloud.stop();

    await tapWord(driver, 'Baum');
    assert.equal(await popoverReady(driver), 'Add to Vocab');
    await driver.click('[data-testid=word-popover-mark]');
    await driver.waitFor('return document.querySelector("[data-testid=word-popover-mark]")?.textContent === "Remove from Vocab"');
    const offline = (await readerVocabulary(driver, book.id)).entries.find((row) => row.entry.word === 'Baum').entry;
    assert.match(offline.id, /^temp_/);
    assert.match(offline.context ?? '', /alter Baum/);

    cloud = await Cloud.start(home, { port });
    // Queued changes go out with the next change made here (or when the desktop reports the
    // network back): removing "Haus" is one.
    await tapWord(driver, 'Haus');
    assert.equal(await popoverReady(driver), 'Remove from Vocab');
    await driver.click('[data-testid=word-popover-mark]');
    await driver.waitFor('return document.querySelector("[data-testid=word-popover-mark]")?.textContent === "Add to Vocab"');
    let cloudId;
    for (let i = 0; i < 300 && !cloudId; i++) {
      const row = (await readerVocabulary(driver, book.id)).entries.find((r) => r.entry.word === 'Baum');
      if (row && !row.entry.id.startsWith('temp_')) cloudId = row.entry.id;
      else await new Promise((r) => setTimeout(r, 200));
    }
    assert.ok(cloudId, 'the reader follows the entry to its cloud id');
    let words = [];
    for (let i = 0; i < 100; i++) {
      words = (await cloudCall(cloud, token, 'GET', `/api/v1/vocabulary?bookId=${book.id}`)).entries.map((e) => [e.id, e.word]);
      if (!words.some(([, w]) => w === 'Haus')) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.deepEqual(words, [[cloudId, 'Baum']]);
  });
});
