// Bookmarks in the real window: the header's button asks for a label and fills once the page is
// bookmarked, a second press removes the bookmark; the panel lists the bookmarks (the one of the
// page shown highlighted), opens a bookmark's page on a click and deletes on hover; the dialog
// and the panel in English and Japanese at two window sizes.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { waitForSettledPage } from './lib/page.mjs';
import { Cloud, Driver, ROOT, cloudCall, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');
const SIZES = [
  [1600, 1000],
  [1000, 700],
];

function englishBook() {
  const sentences = [
    'The house stood at the end of the street, and nobody lived in it any more.',
    'In front of the house grew an old tree with wide branches.',
    'The children of the village often played in the shade of the tree.',
    'In summer it was cool and quiet there; in winter the snow lay deep on the roof.',
  ];
  let text = '';
  for (let i = 1; i <= 30; i++) text += `Chapter ${i}\n\n${sentences.join(' ')} ${sentences.join(' ')}\n\n${sentences.join(' ')}\n\n`;
  return { title: 'The House at the End of the Street', author: 'Anonymous', language: 'en', text, toc: [] };
}

const currentPage = (driver) => driver.execute('return document.querySelector(".reader-header .page-indicator__current")?.textContent');
const button = (driver) =>
  driver.execute(`const b = document.querySelector('.reader-header__bookmark');
                  return { title: b.title, filled: b.querySelector('svg').dataset.filled };`);
const entries = (driver) =>
  driver.execute(`return [...document.querySelectorAll('.bookmarks-panel__item')].map((i) => ({
    title: i.querySelector('.bookmarks-panel__title').textContent,
    excerpt: i.querySelector('.bookmarks-panel__excerpt')?.textContent ?? null,
    current: i.classList.contains('is-current'),
  }));`);

async function goTo(driver, page) {
  await driver.invoke('reader.goToPage', { pageNumber: page });
  await driver.waitFor(`return document.querySelector(".reader-header .page-indicator__current")?.textContent === "${page}"`);
  await driver.settle();
}

async function openPanel(driver) {
  await driver.click('.reader-menu__button');
  await driver.click('.reader-menu__panel [data-action=bookmarks]');
  await driver.waitFor('return !!document.querySelector("[data-testid=bookmarks-panel]")');
  // The panel slides in over 300 ms.
  await driver.executeAsync('setTimeout(arguments[0], 400)');
}

describe('bookmarks in the reader', () => {
  let home;
  let cloud;
  let driver;
  let book;
  let token;
  const user = { username: `bmk${Date.now() % 100000}`, email: `bmk${Date.now()}@example.org`, password: 'a-long-password-1' };
  const stored = async () => (await cloudCall(cloud, token, 'GET', `/api/v1/books/${book.id}/bookmarks`)).bookmarks ?? [];

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    ({ sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user));
    book = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', englishBook())).book;
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
    await driver.navigate(`orlavin://localhost/read/${book.id}`);
    await waitForSettledPage(driver);
    mkdirSync(SHOTS, { recursive: true });
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('the button asks for a label, fills on the bookmarked page and removes the bookmark on a second press', async () => {
    assert.deepEqual(await button(driver), { title: 'Add bookmark', filled: 'false' });
    await openPanel(driver);
    assert.equal(await driver.execute('return document.querySelector(".bookmarks-panel__header h2").textContent'), 'Bookmarks (0)');
    assert.ok(await driver.execute('return document.querySelector(".bookmarks-panel__empty").textContent.includes("No bookmarks yet")'));
    for (const [width, height] of SIZES) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `bookmarks-empty-en-${width}x${height}.png`));
    }
    await driver.resize(1600, 1000);
    await driver.click('.bookmarks-panel__header .icon-button');
    await driver.waitFor('return !document.querySelector("[data-testid=bookmarks-panel]")');

    // Escape leaves without a bookmark.
    await driver.click('.reader-header__bookmark');
    await driver.waitFor('return document.activeElement?.classList.contains("bookmark-dialog__field")');
    await driver.type('.bookmark-dialog__field', 'Not wanted\uE00C', { clear: false });
    await driver.waitFor('return !document.querySelector("[data-testid=bookmark-dialog]")');

    await driver.click('.reader-header__bookmark');
    await driver.type('.bookmark-dialog__field', 'Where it starts', { clear: false });
    for (const [width, height] of SIZES) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `bookmark-dialog-en-${width}x${height}.png`));
    }
    await driver.resize(1600, 1000);
    await driver.type('.bookmark-dialog__field', '\uE007', { clear: false });
    await driver.waitFor('return !document.querySelector("[data-testid=bookmark-dialog]")');
    await driver.waitFor('return document.querySelector(".reader-header__bookmark").title === "Remove bookmark"');
    assert.deepEqual(await button(driver), { title: 'Remove bookmark', filled: 'true' });
    let list = await stored();
    assert.equal(list.length, 1);
    assert.equal(list[0].label, 'Where it starts');
    assert.equal(list[0].page, 1);
    assert.equal(list[0].rawStart, 0);

    // Page 4: not bookmarked; saved without a label.
    await goTo(driver, 4);
    assert.deepEqual(await button(driver), { title: 'Add bookmark', filled: 'false' });
    await driver.click('.reader-header__bookmark');
    await driver.click('.bookmark-dialog__save');
    await driver.waitFor('return document.querySelector(".reader-header__bookmark").title === "Remove bookmark"');
    list = await stored();
    assert.equal(list.length, 2);
    assert.equal(list[1].label ?? null, null, 'an empty label is none');

    // Back on page 1 the first is the page's again; the button removes it.
    await goTo(driver, 1);
    assert.deepEqual(await button(driver), { title: 'Remove bookmark', filled: 'true' });
    await driver.click('.reader-header__bookmark');
    await driver.waitFor('return document.querySelector(".reader-header__bookmark").title === "Add bookmark"');
    list = await stored();
    assert.deepEqual(list.map((b) => b.page), [4]);
  });

  test('the panel highlights the page shown, opens a bookmark on a click and closes, and deletes on hover', async () => {
    await driver.click('.reader-header__bookmark');
    await driver.type('.bookmark-dialog__field', 'The beginning\uE007', { clear: false });
    await driver.waitFor('return document.querySelector(".reader-header__bookmark").title === "Remove bookmark"');
    await openPanel(driver);
    const shown = await entries(driver);
    assert.deepEqual(shown.map((e) => [e.title, e.current]), [['Page 4', false], ['The beginning', true]]);
    assert.ok(shown[1].excerpt.startsWith('Chapter 1'), shown[1].excerpt);
    assert.equal(await driver.execute('return document.querySelector(".bookmarks-panel__header h2").textContent'), 'Bookmarks (2)');
    const look = await driver.execute(`const layer = getComputedStyle(document.querySelector('.bookmarks-layer'));
      const panel = document.querySelector('.bookmarks-panel').getBoundingClientRect();
      const del = getComputedStyle(document.querySelector('.bookmarks-panel__delete'));
      return { z: layer.zIndex, bg: layer.backgroundColor, width: panel.width, right: innerWidth - panel.right, height: panel.height - innerHeight, del: del.visibility };`);
    assert.deepEqual(look, { z: '80', bg: 'rgba(0, 0, 0, 0.8)', width: 320, right: 0, height: 0, del: 'hidden' });
    for (const [width, height] of SIZES) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `bookmarks-panel-en-${width}x${height}.png`));
    }
    await driver.resize(1600, 1000);

    await driver.execute('document.querySelector(".bookmarks-panel__item").click()');
    await driver.waitFor('return !document.querySelector("[data-testid=bookmarks-panel]")');
    await driver.waitFor('return document.querySelector(".reader-header .page-indicator__current")?.textContent === "4"');
    assert.equal(await currentPage(driver), '4');
    await driver.waitFor('return document.querySelector(".reader-header__bookmark").title === "Remove bookmark"');

    await openPanel(driver);
    await driver.execute('document.querySelector(".bookmarks-panel__item:last-child [data-action=delete]").click()');
    await driver.waitFor('return document.querySelectorAll(".bookmarks-panel__item").length === 1');
    assert.ok(await driver.execute('return !!document.querySelector("[data-testid=bookmarks-panel]")'), 'a delete does not close the panel');
    assert.equal(await currentPage(driver), '4', 'nor jump');
    const list = await stored();
    assert.deepEqual(list.map((b) => b.page), [4]);
    await driver.click('[data-testid=bookmarks-panel]');
    await driver.waitFor('return !document.querySelector("[data-testid=bookmarks-panel]")');
  });

  test('the dialog and the panel in Japanese', async () => {
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'ja' });
    await driver.navigate(`orlavin://localhost/read/${book.id}`);
    await waitForSettledPage(driver);
    await goTo(driver, 1);
    await driver.click('.reader-header__bookmark');
    await driver.waitFor('return document.querySelector(".bookmark-dialog h2")?.textContent === "ブックマークを追加"');
    await driver.type('.bookmark-dialog__field', '始まり', { clear: false });
    for (const [width, height] of SIZES) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `bookmark-dialog-ja-${width}x${height}.png`));
    }
    await driver.resize(1600, 1000);
    await driver.click('.bookmark-dialog__save');
    await driver.waitFor('return document.querySelector(".reader-header__bookmark").title === "ブックマークを削除"');
    await openPanel(driver);
    await driver.waitFor('return document.querySelectorAll(".bookmarks-panel__item").length === 2');
    assert.deepEqual((await entries(driver)).map((e) => e.title), ['4 ページ', '始まり']);
    for (const [width, height] of SIZES) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `bookmarks-panel-ja-${width}x${height}.png`));
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
  });
});
