// Notes in the real window: a selection's "Note" opens the editor, a saved note underlines its
// passage in its colour (where two notes overlap the one that starts first keeps the shared
// part), its mark reopens it for editing, and the notes panel lists, groups, opens and deletes
// notes. An address with "?page=" opens the book at that page, as the home tab's cards link.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { selectOnPage, waitForSettledPage } from './lib/page.mjs';
import { Cloud, Driver, ROOT, cloudCall, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');

function germanBook() {
  const sentences = [
    'Das Haus stand am Ende der Straße, und niemand wohnte mehr darin.',
    'Vor dem Haus wuchs ein alter Baum mit breiten Ästen.',
    'Die Kinder des Dorfes spielten oft im Schatten des Baumes.',
    'Im Sommer war es dort kühl und still, im Winter lag der Schnee hoch auf dem Dach.',
  ];
  let text = `Erstes Kapitel\n\n${sentences.join(' ')}\n\n`;
  // Enough chapters for a book of many pages.
  for (let i = 2; i <= 30; i++) text += `Kapitel ${i}\n\n${sentences.join(' ')} ${sentences.join(' ')}\n\n${sentences.join(' ')}\n\n`;
  const toc = [...text.matchAll(/^(Erstes Kapitel|Kapitel \d+)$/gm)].map((m) => ({ level: 1, title: m[1], charOffset: m.index }));
  return { title: 'Das Haus am Ende der Straße', author: 'Anonym', language: 'de', text, toc };
}

/** The notes drawn on the page: passage text (without soft hyphens) per note id, in page order. */
const underlines = (driver) =>
  driver.execute(
    `const out = {};
     for (const u of document.querySelectorAll('.reader-content .note-underline')) out[u.dataset.noteId] = (out[u.dataset.noteId] ?? '') + u.textContent.replaceAll('\\u00ad', '');
     return out;`,
  );

async function writeNote(driver, passage, { title = '', text = '', color = null } = {}) {
  await selectOnPage(driver, passage);
  await driver.click('.selection-toolbar [data-action=note]');
  await driver.waitFor('return !!document.querySelector("[data-testid=note-editor]")');
  if (title) await driver.type('.note-editor__title', title);
  if (text) await driver.type('.note-editor__text', text);
  if (color) await driver.click(`.note-editor__dot[aria-label=${color}]`);
  await driver.click('.note-editor [data-action=save]');
  await driver.waitFor('return !document.querySelector("[data-testid=note-editor]")');
}

describe('notes in the reader', () => {
  let home;
  let cloud;
  let driver;
  let book;
  let token;
  const user = { username: `nts${Date.now() % 100000}`, email: `nts${Date.now()}@example.org`, password: 'a-long-password-1' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    ({ sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user));
    book = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', germanBook())).book;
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

  test('a selection becomes a note underlined in its colour; an overlapping later note shows only its own part', async () => {
    await writeNote(driver, 'ein alter Baum', { title: 'Der Baum', text: 'Ein Bild für das Alter.' });
    let drawn = await underlines(driver);
    assert.deepEqual(Object.values(drawn), ['ein alter Baum']);
    const [first] = Object.keys(drawn);

    await writeNote(driver, 'Baum mit breiten', { text: 'Äste', color: 'green' });
    drawn = await underlines(driver);
    const second = Object.keys(drawn).find((id) => id !== first);
    assert.equal(drawn[first], 'ein alter Baum', 'the earlier passage keeps the shared word');
    assert.equal(drawn[second], ' mit breiten');
    const color = await driver.execute(`return getComputedStyle(document.querySelector('[data-note-id="${second}"]')).textDecorationColor`);
    assert.equal(color, 'rgb(46, 158, 90)');

    const stored = (await cloudCall(cloud, token, 'GET', `/api/v1/books/${book.id}/notes`)).notes ?? [];
    assert.deepEqual(stored.map((n) => n.highlightedText).sort(), ['Baum mit breiten', 'ein alter Baum']);
  });

  test('the open-note mark edits the note; the panel lists, switches grouping, deletes with two presses', async () => {
    const drawn = await underlines(driver);
    const first = Object.keys(drawn).find((id) => drawn[id] === 'ein alter Baum');
    await driver.click(`[data-open-note="${first}"]`);
    await driver.waitFor('return document.querySelector(".note-editor__title")?.value === "Der Baum"');
    await driver.type('.note-editor__text', 'Ein Bild für das Alter, neu gefasst.');
    for (const [width, height] of [[1600, 1000], [1000, 700]]) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `note-editor-en-${width}x${height}.png`));
    }
    await driver.click('.note-editor [data-action=pin]');
    await driver.screenshot(join(SHOTS, 'note-editor-docked-en-1000x700.png'));
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.click('.note-editor [data-action=save]');
    await driver.waitFor('return !document.querySelector("[data-testid=note-editor]")');

    await driver.click('.reader-menu__button');
    await driver.click('.reader-menu__panel [data-action=notes]');
    await driver.waitFor('return document.querySelectorAll("[data-testid=notes-panel] .notes-panel__item").length === 2');
    const items = await driver.execute('return [...document.querySelectorAll(".notes-panel__item")].map((i) => [i.querySelector(".notes-panel__title").textContent, i.querySelector(".notes-panel__preview").textContent])');
    assert.deepEqual(items[0], ['Der Baum', 'Ein Bild für das Alter, neu gefasst.'], 'the note changed last comes first');
    assert.equal(items[1][1], 'Äste');
    for (const [width, height] of [[1600, 1000], [1000, 700]]) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `notes-panel-en-${width}x${height}.png`));
    }
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.click('.notes-panel__switch [role=tab]:last-child');
    await driver.waitFor('return document.querySelector(".notes-panel__heading")?.textContent === "Erstes Kapitel"');

    await driver.click('.notes-panel__item:last-child [data-action=delete]');
    assert.equal(await driver.execute('return document.querySelectorAll(".notes-panel__item").length'), 2, 'the first press only arms');
    await driver.click('.notes-panel__item:last-child [data-action=delete]');
    await driver.waitFor('return document.querySelectorAll(".notes-panel__item").length === 1');
    await driver.waitFor('return new Set([...document.querySelectorAll(".reader-content .note-underline")].map((u) => u.dataset.noteId)).size === 1');
  });

  test('a note on a later page opens its page from the panel; "?page=" opens that page', async () => {
    await driver.click('.notes-panel .side-panel__header .icon-button');
    // The window was resized just before: let the layout at its size finish before turning pages.
    await waitForSettledPage(driver);
    await driver.invoke('reader.goToPage', { pageNumber: 5 });
    await driver.waitFor(
      `return document.querySelector(".reader-header .page-indicator__current")?.textContent === "5"
         && document.querySelector(".reader-content")?.textContent.replaceAll("\\u00ad", "").includes("Schatten des Baumes")`,
    );
    await driver.settle();
    await writeNote(driver, 'Schatten des Baumes', { title: 'Seite fünf' });
    await driver.invoke('reader.goToPage', { pageNumber: 1 });
    await driver.click('.reader-menu__button');
    await driver.click('.reader-menu__panel [data-action=notes]');
    await driver.waitFor('return [...document.querySelectorAll(".notes-panel__title")].some((t) => t.textContent === "Seite fünf")');
    await driver.execute('[...document.querySelectorAll(".notes-panel__item")].find((i) => i.textContent.includes("Seite fünf")).click()');
    await driver.waitFor('return !document.querySelector("[data-testid=notes-panel]") && document.querySelector(".reader-header .page-indicator__current")?.textContent === "5"');

    await driver.navigate(`orlavin://localhost/read/${book.id}?page=12`);
    await driver.waitFor('return document.querySelector(".reader-header .page-indicator__current")?.textContent === "12"', { timeout: 60000 });
    assert.equal(await driver.execute('return location.search'), '', 'the address drops the page once it is shown');
  });

  test('the panel and the editor in Japanese', async () => {
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'ja' });
    await driver.navigate(`orlavin://localhost/read/${book.id}`);
    await waitForSettledPage(driver);
    await driver.click('.reader-menu__button');
    await driver.click('.reader-menu__panel [data-action=notes]');
    await driver.waitFor('return document.querySelectorAll(".notes-panel__item").length >= 1');
    await driver.execute('document.querySelector(".notes-panel__item [data-action=edit]").click()');
    await driver.waitFor('return !!document.querySelector("[data-testid=note-editor]")');
    for (const [width, height] of [[1600, 1000], [1000, 700]]) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `notes-ja-${width}x${height}.png`));
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
  });
});
