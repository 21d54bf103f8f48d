// The vocabulary screens end to end: words saved to the reference cloud service for two books
// appear as book cards, a book's words in sections with the spelling drill, and printing asks
// for the print dialog once every verb table of the page is open.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

// Pictures for a person to look at; outside the tracked tree.
const SHOTS = process.env.ORLAVIN_SHOTS ?? join(ROOT, 'build', 'e2e-shots');
const ENTER = '\uE007';
const screenIs = (path) => `return !!document.querySelector('[data-screen="vocabulary"]') && location.pathname === ${JSON.stringify(path)};`;

const GEHEN = { tenses: ['Präsens', 'Präteritum'], conjugation: [['gehe', 'gehst', 'geht', 'gehen', 'geht', 'gehen'], ['ging', 'gingst', 'ging', 'gingen', 'gingt', 'gingen']], perfekt: 'ist gegangen' };
const MACHEN = { tenses: ['Präsens'], conjugation: [['mache', 'machst', 'macht', 'machen', 'macht', 'machen']], perfekt: 'hat gemacht' };

describe('the vocabulary screens', () => {
  let home;
  let cloud;
  let driver;
  let german;
  let japanese;
  const user = { username: `vocab${Date.now() % 100000}`, email: `vocab${Date.now()}@example.org`, password: 'words-to-keep-1' };
  const text = () => driver.execute('return document.querySelector("main").innerText');

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    const addBook = async (title, author, language, body) =>
      (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title, author, language, text: body })).book;
    german = await addBook('Die Verwandlung', 'Franz Kafka', 'de', 'Als Gregor Samsa eines Morgens aus unruhigen Träumen erwachte, fand er sich in seinem Bett.');
    japanese = await addBook('吾輩は猫である', '夏目漱石', 'ja', '吾輩は猫である。名前はまだ無い。');
    const mark = (bookId, language, word, extra) =>
      cloudCall(cloud, token, 'POST', '/api/v1/vocabulary', { bookId, word, language, page: 1, ...extra });
    await mark(german.id, 'de', 'ging', { baseForm: 'gehen', meaning: 'to go', pos: 'verb', posCategory: 'verb', verbTable: GEHEN });
    await mark(german.id, 'de', 'macht', { baseForm: 'machen', meaning: 'to make', pos: 'verb', posCategory: 'verb', verbTable: MACHEN });
    await mark(german.id, 'de', 'Bett', { baseForm: 'das Bett', meaning: 'bed', pos: 'noun', posCategory: 'noun', nounInfo: { gender: 'das', plural: 'Betten' } });
    await mark(german.id, 'de', 'Träumen', { baseForm: 'der Traum', meaning: 'dream', pos: 'noun', posCategory: 'noun', nounInfo: { gender: 'der', plural: 'Träume' } });
    await mark(german.id, 'de', 'unruhigen', { baseForm: 'unruhig', meaning: 'restless', pos: 'adjective', posCategory: 'adjective' });
    await mark(japanese.id, 'ja', '猫', { baseForm: '猫', meaning: 'cat', pos: 'noun', posCategory: 'noun' });
    await mark(japanese.id, 'ja', 'は', { meaning: 'topic marker', pos: 'particle', posCategory: 'particle' });
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('the index shows a card per book with every word counted, and filters by language', async () => {
    await driver.navigate('orlavin://localhost/vocabulary');
    await driver.waitFor('return document.querySelectorAll("[data-testid=vocab-card]").length === 2');
    await driver.waitForText('[data-testid=vocab-words-count]', '7 words · 2 books');
    const titles = await driver.execute('return [...document.querySelectorAll("[data-testid=vocab-card-title]")].map((e) => e.textContent).sort()');
    assert.deepEqual(titles, ['Die Verwandlung', '吾輩は猫である']);
    await driver.click('[data-testid=vocab-language] button');
    await driver.click('[data-testid=vocab-language] [data-value=ja]');
    await driver.waitFor('return location.search === "?lang=ja" && document.querySelectorAll("[data-testid=vocab-card]").length === 1');
    await driver.waitForText('[data-testid=vocab-card-title]', '吾輩は猫である');
  });

  test("the home screen's tab shows the same books", async () => {
    await driver.navigate('orlavin://localhost/?tab=vocab');
    await driver.waitFor('return document.querySelectorAll("[data-testid=vocab-tab] [data-testid=vocab-card]").length === 2');
    await driver.waitForText('[data-testid=vocab-tab-stats]', '· 7');
  });

  test("a book's words in sections, the spelling drill, and printing with the verb tables open", async () => {
    await driver.navigate('orlavin://localhost/vocabulary');
    await driver.waitFor('return document.querySelectorAll("a[data-testid=vocab-card]").length === 2');
    await driver.click(`a[data-testid=vocab-card][href="/vocabulary/${german.id}"]`);
    await driver.waitFor(screenIs(`/vocabulary/${german.id}`));
    await driver.waitForText('[data-testid=vocab-book-count]', '5 words');
    const headings = await driver.execute('return [...document.querySelectorAll(".vocab-section__heading")].map((h) => h.textContent)');
    assert.deepEqual(headings, ['动词 Verb', '名词 Noun', '形容词 Adjective']);
    assert.match(await text(), /das Bett\s*pl\. Betten/);

    await driver.click('[data-testid=vocab-section-noun] [data-testid=vocab-spell]');
    const field = '[data-entry] input.vocab-drill';
    await driver.waitFor(`return document.querySelectorAll(${JSON.stringify(`[data-testid=vocab-section-noun] ${field}`)}).length === 2`);
    const bed = await driver.execute(
      'return [...document.querySelectorAll("[data-testid=vocab-section-noun] [data-entry]")].find((c) => c.textContent.includes("bed")).getAttribute("data-entry")',
    );
    await driver.type(`[data-entry="${bed}"] input`, `Bettt${ENTER}`);
    await driver.waitFor(`return document.querySelector('[data-entry="${bed}"] input')?.value === '' && !!document.querySelector('[data-entry="${bed}"] [data-testid=vocab-asterisk]')`);
    await driver.type(`[data-entry="${bed}"] input`, `das bett${ENTER}`);
    await driver.waitForText(`[data-entry="${bed}"] [data-testid=vocab-word-text]`, '*das Bett');

    // The page's print request, and what the page showed when it made it.
    await driver.execute(
      `const print = window.print.bind(window);
       window.print = () => { window.__printed = [...document.querySelectorAll('[data-testid=vocab-table]')].length; print(); };`,
    );
    await driver.click('[data-testid=vocab-print]');
    await driver.waitFor('return window.__printed !== undefined');
    assert.equal(await driver.execute('return window.__printed'), 2);
  });

  test('screenshots in English and Japanese at both window sizes', async () => {
    mkdirSync(SHOTS, { recursive: true });
    for (const locale of ['en', 'ja']) {
      await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: locale });
      for (const [width, height] of [[1600, 1000], [1000, 700]]) {
        await driver.resize(width, height);
        await driver.navigate('orlavin://localhost/vocabulary');
        await driver.waitFor('return document.querySelectorAll("[data-testid=vocab-card]").length === 2');
        await driver.settle();
        await driver.screenshot(join(SHOTS, `vocabulary-${locale}-${width}x${height}.png`));
        await driver.navigate(`orlavin://localhost/vocabulary/${german.id}`);
        await driver.waitFor('return document.querySelectorAll("[data-entry]").length === 5');
        await driver.click('[data-testid=vocab-section-verb] [data-testid=vocab-spell]');
        await driver.click('[data-testid=vocab-mode-conjugation]');
        await driver.click('[data-testid=vocab-section-verb] [data-testid=vocab-expand]');
        await driver.waitFor('return !!document.querySelector("[data-testid=vocab-table] input")');
        await driver.settle();
        await driver.screenshot(join(SHOTS, `vocabulary-book-${locale}-${width}x${height}.png`));
      }
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
  });
});
