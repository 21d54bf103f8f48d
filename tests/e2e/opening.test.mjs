// Opening books in the real window: leaving the reader for the shelf and opening the next
// book stay inside the loaded interface.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

const CORPUS = process.env.ORLAVIN_CORPUS_DIR ?? join(ROOT, '..', 'shared', 'corpus');

const pageShown = (driver) =>
  driver.waitFor(
    `return !document.querySelector('.reader-skeleton') && document.querySelectorAll('.reader-content p, .reader-content h2').length > 0
       && document.querySelector('.reader-header__title')?.textContent;`,
    { timeout: 120000 },
  );

describe('opening books', () => {
  let home;
  let cloud;
  let driver;
  const books = [];
  const user = { username: `opener${Date.now() % 100000}`, email: `opener${Date.now()}@example.org`, password: 'call-me-ishmael' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    const alice = readFileSync(join(CORPUS, 'en-alice-gutenberg.txt'), 'utf8').replace(/^\uFEFF/, '');
    const german = readFileSync(join(CORPUS, 'de-alice-gutenberg.txt'), 'utf8').replace(/^\uFEFF/, '');
    for (const [title, language, text] of [
      ['Alice', 'en', alice.slice(0, 20000)],
      ['Alice im Wunderland', 'de', german.slice(0, 20000)],
    ]) {
      books.push((await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title, author: 'Lewis Carroll', language, text })).book);
    }
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('back to the shelf and the next book open without starting the interface again', async () => {
    await driver.navigate(`orlavin://localhost/read/${books[0].id}`);
    assert.equal(await pageShown(driver), 'Alice');
    // A mark in the page's own memory survives only while the interface stays loaded.
    await driver.execute('window.__sameInterface = true;');

    await driver.click('.reader-header__back');
    await driver.waitFor(`return !!document.querySelector('[data-book-id="${books[1].id}"] a.lib-card__link');`, { timeout: 30000 });
    assert.equal(await driver.execute('return window.__sameInterface === true && location.pathname;'), '/');

    await driver.click(`[data-book-id="${books[1].id}"] a.lib-card__link`);
    assert.equal(await pageShown(driver), 'Alice im Wunderland');
    assert.equal(await driver.execute('return window.__sameInterface === true && location.pathname;'), `/read/${books[1].id}`);
  });

  test('pages turned just before going back are where the book reopens at once', async () => {
    const card = `[data-book-id="${books[0].id}"] a.lib-card__link`;
    const backToShelf = async () => {
      await driver.click('.reader-header__back');
      await driver.waitFor(`return !!document.querySelector('${card}');`, { timeout: 30000 });
    };
    await backToShelf();
    await driver.click(card);
    await pageShown(driver);
    const current = () => driver.execute(`return Number(document.querySelector('.reader-header .page-indicator__current')?.textContent)`);
    await driver.waitFor(`return document.querySelector('.reader-header .page-indicator__total')?.textContent !== '—'`, { timeout: 60000 });
    const start = await current();
    for (let i = 1; i <= 3; i++) {
      await driver.invoke('reader.nextPage', {});
      await driver.waitFor(`return Number(document.querySelector('.reader-header .page-indicator__current')?.textContent) === ${start + i}`);
    }
    // Back at once (the last turn is within the 5 s between saves) and open the book again.
    await backToShelf();
    await driver.click(card);
    await pageShown(driver);
    await driver.waitFor(`return document.querySelector('.reader-header .page-indicator__total')?.textContent !== '—'`, { timeout: 60000 });
    assert.equal(await current(), start + 3);
  });
});
