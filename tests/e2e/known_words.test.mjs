// A word saved in one book is recognised in another book of its language, in an inflected form:
// marked more quietly than the book's own words, and a tap shows the saved entry with the book
// and page it came from.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { tapWord, waitForSettledPage } from './lib/page.mjs';
import { Cloud, Driver, ROOT, cloudCall, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');

const book = (title, sentences) => {
  const text = `${title}\n\n${sentences.join(' ')}\n`;
  return { title, author: 'Anonym', language: 'de', text, toc: [{ level: 1, title, charOffset: 0 }] };
};
const first = book('Das alte Haus', [
  'Das Haus stand am Ende der Straße, und niemand wohnte mehr darin.',
  'Vor dem Tor wuchs ein alter Baum mit breiten Ästen.',
  'Die Kinder des Dorfes spielten oft im Schatten.',
]);
const second = book('Am Fluss', [
  'In den Häusern am Fluss brannte noch Licht.',
  'Ein Boot lag still am Ufer, und die Nacht war kühl.',
  'Die Fischer kamen spät nach Hause.',
]);

describe('words saved in one book, known in another', () => {
  let home;
  let cloud;
  let driver;
  let books;
  const user = { username: `known${Date.now() % 100000}`, email: `known${Date.now()}@example.org`, password: 'a-long-password-1' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    books = [];
    for (const b of [first, second]) books.push((await cloudCall(cloud, sessionToken, 'POST', '/api/v1/users/me/books', b)).book);
    await cloudCall(cloud, sessionToken, 'POST', '/api/v1/dictionary/entries', {
      word: 'Haus', language: 'de', targetLang: 'en', pos: 'Nomen', posCategory: 'noun', baseForm: 'Haus', meaning: 'house', nounInfo: { gender: 'das', plural: 'Häuser' },
    });
    mkdirSync(SHOTS, { recursive: true });
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.resize(1600, 1000);
    await driver.signIn(user);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('saved in the first book, "Häusern" is marked in the second and shows where it was saved', async () => {
    await driver.navigate(`orlavin://localhost/read/${books[0].id}`);
    await waitForSettledPage(driver);
    await tapWord(driver, 'Haus');
    await driver.waitFor('return document.querySelector("[data-testid=word-popover-mark]")?.textContent === "Add to Vocab"');
    await driver.click('[data-testid=word-popover-mark]');
    await driver.waitFor('return document.querySelector("[data-testid=word-popover-mark]")?.textContent === "Remove from Vocab"');

    await driver.navigate(`orlavin://localhost/read/${books[1].id}`);
    await waitForSettledPage(driver);
    await driver.waitFor('return document.querySelectorAll(".reader-content .word--known").length > 0', { timeout: 30000 });
    const known = await driver.execute('return [...document.querySelectorAll(".reader-content .word--known")].map((w) => w.textContent.replaceAll("\\u00ad", ""))');
    assert.ok(known.includes('Häusern'), `"Häusern" is known: ${known}`);
    assert.ok(known.every((w) => /^H[aä]us/.test(w)), `only forms of "Haus" are known: ${known}`);
    assert.equal(await driver.execute('return document.querySelectorAll(".reader-content .word--marked").length'), 0);

    await driver.screenshot(join(SHOTS, 'known-word-page-1600x1000.png'));
    await tapWord(driver, 'Häusern');
    await driver.waitFor('return !!document.querySelector("[data-testid=word-popover-saved]")');
    const shown = await driver.execute(
      `const q = (s) => document.querySelector('[data-testid=word-popover] ' + s)?.textContent ?? null;
       return { word: q('.word-popover__word'), meaning: q('.word-popover__meaning'), saved: q('[data-testid=word-popover-saved]') };`,
    );
    assert.equal(shown.word, 'das Haus');
    assert.equal(shown.meaning, 'house');
    assert.equal(shown.saved, 'Saved in Das alte Haus, p. 1');
    for (const [width, height] of [[1600, 1000], [1000, 700]]) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `known-word-${width}x${height}.png`));
    }
  });
});
