// Share cards through the real window under Xvfb: notes made in an open book through the
// bridge, their cards' texts asked for, and the pictures saved where the desktop's save
// dialog says. The native dialog cannot be clicked here: in automation mode the host takes
// the path written in ORLAVIN_AUTOMATION_SAVE_FILE as the user's choice (an empty file is a
// cancelled dialog).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

const COVER = join(ROOT, 'core', 'share', 'fuzz_seeds', 'cover.png');

function book() {
  const paragraphs = [];
  for (let i = 1; i <= 40; i++) {
    paragraphs.push(`Paragraph ${i}. The harbour was quiet that morning, and the boats lay still on the water.`);
  }
  return {
    title: 'The Quiet Harbour',
    author: 'Mara Ellings',
    language: 'en',
    text: paragraphs.join('\n\n'),
    toc: [],
    cover: readFileSync(COVER).toString('base64'),
    coverMime: 'image/png',
    coverExt: 'png',
  };
}

/** Width and height of a PNG file, read by ImageMagick. */
function pngSize(file) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h %m', file], { encoding: 'utf8' }).split(' ');
  return { width: Number(width), height: Number(height) };
}

describe('share cards', () => {
  let home;
  let cloud;
  let driver;
  let created;
  let preset;
  let pictures;
  const user = { username: `cards${Date.now() % 100000}`, email: `cards${Date.now()}@example.org`, password: 'by-the-harbour' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    created = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', book())).book;
    preset = join(home.dir, 'save-to.txt');
    pictures = join(home.dir, 'pictures');
    mkdirSync(pictures, { recursive: true });
    writeFileSync(preset, '');
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin], env: { ORLAVIN_AUTOMATION_SAVE_FILE: preset } });
    await driver.signIn(user);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('a note made in the reader gives a card of its book, saved as a 1 800 px PNG where chosen', async () => {
    await driver.navigate(`orlavin://localhost/read/${created.id}`);
    await driver.waitFor(
      `const total = document.querySelector('.reader-header .page-indicator__total')?.textContent;
       return !document.querySelector('.reader-skeleton') && !!total && total !== '—';`,
      { timeout: 60000 },
    );
    assert.equal((await driver.invoke('notes.reader', { bookId: created.id })).ok, true);
    const passage = 'the harbour was quiet that morning';
    const made = await driver.invoke('notes.create', {
      bookId: created.id, highlightedText: passage, rawStart: 13, rawEnd: 13 + passage.length,
      note: 'Stillness written as weather.', title: 'On quiet', color: 'blue',
    });
    assert.equal(made.ok, true, JSON.stringify(made));
    const note = made.result;
    const cjk = await driver.invoke('notes.create', {
      bookId: created.id, highlightedText: '港は静かだった。船は水の上にじっとしていた。', rawStart: null, rawEnd: null,
      note: '', title: '', color: 'pink',
    });
    assert.equal(cjk.ok, true, JSON.stringify(cjk));

    const card = await driver.invoke('notes.shareCard', { noteId: note.id });
    assert.equal(card.ok, true, JSON.stringify(card));
    assert.equal(card.result.quote, '\u201cTHE harbour was quiet that morning\u201d');
    assert.equal(card.result.bookTitle, 'The Quiet Harbour');
    assert.equal(card.result.author, 'Mara Ellings');
    assert.equal(card.result.coverUrl, `/covers/${created.id}`);
    assert.equal(card.result.reflectionTitle, 'On quiet');
    assert.match(card.result.issueLine, /^№\u2009[IVXLCDM]+ · \d{4}\.\d{2}\.\d{2}$/);
    assert.equal(card.result.fileName, `orlavin-note-${note.id.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 8)}.png`);

    // Cancelled: nothing written.
    const args = { noteId: note.id, variant: 'cover', title: 'The Quiet Harbour', author: 'Mara Ellings', share: false };
    assert.deepEqual(await driver.invoke('notes.saveShareCard', args), { ok: true, result: false });
    assert.deepEqual(readdirSync(pictures), []);

    const saves = [
      { file: 'cover.png', args },
      { file: 'text.png', args: { ...args, variant: 'text', title: 'A title of my own', author: '', share: true } },
      { file: 'cjk.png', args: { ...args, noteId: cjk.result.id } },
    ];
    for (const { file, args: saveArgs } of saves) {
      const destination = join(pictures, file);
      writeFileSync(preset, `${destination}\n`);
      const saved = await driver.invoke('notes.saveShareCard', saveArgs);
      assert.deepEqual(saved, { ok: true, result: true }, `${file}: ${JSON.stringify(saved)}`);
      assert.ok(existsSync(destination), file);
      const size = pngSize(destination);
      assert.equal(size.width, 1800, file);
      assert.ok(size.height > 800, `${file}: ${size.height}`);
    }
    // The cover beside the title makes that card's masthead taller than the centred title's.
    assert.ok(pngSize(join(pictures, 'cover.png')).height > pngSize(join(pictures, 'text.png')).height);
    if (process.env.ORLAVIN_SHARE_CARD_DIR) {
      mkdirSync(process.env.ORLAVIN_SHARE_CARD_DIR, { recursive: true });
      for (const { file } of saves) writeFileSync(join(process.env.ORLAVIN_SHARE_CARD_DIR, file), readFileSync(join(pictures, file)));
    }
  });

  test('the notes panel\'s share button opens the card dialog, whose Download saves the picture', async () => {
    const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');
    mkdirSync(SHOTS, { recursive: true });
    for (const locale of ['en', 'ja']) {
      await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: locale });
      await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
      await driver.navigate(`orlavin://localhost/read/${created.id}`);
      await driver.waitFor('return !document.querySelector(".reader-skeleton") && !!document.querySelector(".reader-content p")', { timeout: 60000 });
      await driver.click('.reader-menu__button');
      await driver.click('.reader-menu__panel [data-action=notes]');
      await driver.waitFor('return [...document.querySelectorAll(".notes-panel__title")].some((t) => t.textContent === "On quiet")');
      await driver.execute('[...document.querySelectorAll(".notes-panel__item")].find((i) => i.textContent.includes("On quiet")).querySelector(".notes-panel__share").click()');
      await driver.waitFor('return document.querySelector("[data-testid=share-card] .share-card__quote, [data-testid=share-card]")?.textContent.includes("THE harbour")');
      await driver.settle();
      for (const [width, height] of [[1600, 1000], [1000, 700]]) {
        await driver.resize(width, height);
        await driver.screenshot(join(SHOTS, `share-dialog-${locale}-${width}x${height}.png`));
      }
      if (locale === 'en') {
        const destination = join(pictures, 'from-dialog.png');
        writeFileSync(preset, `${destination}\n`);
        await driver.click('.share-actions .share-button');
        await driver.waitFor(`return !document.querySelector('.share-actions .share-button:disabled')`);
        for (let i = 0; i < 50 && !existsSync(destination); i++) await new Promise((r) => setTimeout(r, 100));
        assert.equal(pngSize(destination).width, 1800);
      }
      // Escape closes the dialog and leaves the panel open.
      await driver.request('POST', driver.s('/actions'), { actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }] });
      await driver.request('DELETE', driver.s('/actions'));
      await driver.waitFor('return !document.querySelector("[data-testid=share-card-layer]") && !!document.querySelector("[data-testid=notes-panel]")');
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
  });
});
