// The export to Anki through the real window under Xvfb: the button of a book's vocabulary
// screen and the menu of the index write a deck package where the desktop's save dialog says.
// The native dialog cannot be clicked here: in automation mode the host takes the path written
// in ORLAVIN_AUTOMATION_SAVE_FILE as the user's choice (an empty file is a cancelled dialog).
// The package is opened as Anki would: a zip holding collection.anki2, read with SQLite.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

// Pictures for a person to look at; outside the tracked tree.
const SHOTS = process.env.ORLAVIN_SHOTS ?? join(ROOT, 'build', 'e2e-shots');

// The archive's entry names, and from its collection the schema version, the decks (but the
// default one) and each note's fields.
const READ_PACKAGE = `
import json, sqlite3, sys, tempfile, zipfile, os
with zipfile.ZipFile(sys.argv[1]) as z:
    names = z.namelist()
    media = json.loads(z.read('media'))
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'collection.anki2')
        with open(path, 'wb') as f:
            f.write(z.read('collection.anki2'))
        db = sqlite3.connect(path)
        ver, decks = db.execute('SELECT ver, decks FROM col').fetchone()
        notes = [row[0].split('\\x1f') for row in db.execute('SELECT flds FROM notes ORDER BY id')]
        cards = db.execute('SELECT COUNT(*) FROM cards').fetchone()[0]
        db.close()
print(json.dumps({'names': sorted(names), 'media': media, 'ver': ver, 'cards': cards, 'notes': notes,
                  'decks': sorted(d['name'] for k, d in json.loads(decks).items() if k != '1')}))
`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const readPackage = (file) => JSON.parse(execFileSync('python3', ['-c', READ_PACKAGE, file], { encoding: 'utf8' }));

describe('the export to Anki', () => {
  let home;
  let cloud;
  let driver;
  let german;
  let preset;
  let exports;
  const user = { username: `anki${Date.now() % 100000}`, email: `anki${Date.now()}@example.org`, password: 'cards-to-keep-1' };
  const saveTo = (name) => writeFileSync(preset, name ? `${join(exports, name)}\n` : '');
  // The package appears under its name once whole (it is written beside it and renamed), and
  // the button is ready again.
  const written = async (file) => {
    for (let i = 0; i < 600 && !existsSync(file); i++) await sleep(100);
    assert.ok(existsSync(file), `${file} is written`);
    await driver.waitForText('[data-testid=vocab-anki-export]', 'Export to Anki');
  };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    const addBook = async (title, author, language, text) =>
      (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title, author, language, text })).book;
    const sentence = 'Als Gregor Samsa eines Morgens aus unruhigen Träumen erwachte, fand er sich in seinem Bett zu einem ungeheueren Ungeziefer verwandelt.';
    german = await addBook('Die Verwandlung', 'Franz Kafka', 'de', sentence);
    const japanese = await addBook('吾輩は猫である', '夏目漱石', 'ja', '吾輩は猫である。名前はまだ無い。');
    const mark = (bookId, language, word, extra) =>
      cloudCall(cloud, token, 'POST', '/api/v1/vocabulary', { bookId, word, language, page: 1, context: sentence, ...extra });
    await mark(german.id, 'de', 'Träumen', { baseForm: 'der Traum', meaning: 'dream', pos: 'noun', posCategory: 'noun', nounInfo: { gender: 'der', plural: 'Träume' } });
    await mark(german.id, 'de', 'Bett', { baseForm: 'das Bett', meaning: 'bed', pos: 'noun', posCategory: 'noun', nounInfo: { gender: 'das', plural: 'Betten' } });
    await mark(german.id, 'de', 'erwachte', { baseForm: 'erwachen', meaning: 'to wake up', pos: 'verb', posCategory: 'verb', contextTranslation: 'When Gregor Samsa woke one morning from troubled dreams.' });
    await mark(japanese.id, 'ja', '猫', { baseForm: '猫', meaning: 'cat', pos: 'noun', posCategory: 'noun', context: '吾輩は猫である。' });

    preset = join(home.dir, 'save-to.txt');
    exports = join(home.dir, 'exports');
    mkdirSync(exports, { recursive: true });
    writeFileSync(preset, '');
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin], env: { ORLAVIN_AUTOMATION_SAVE_FILE: preset } });
    await driver.resize(1600, 1000);
    await driver.signIn(user);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test("a book's screen writes the book's deck, spoken words and all; a cancelled dialog writes nothing", async () => {
    await driver.navigate(`orlavin://localhost/vocabulary/${german.id}`);
    await driver.waitFor('return document.querySelectorAll("[data-entry]").length === 3');
    saveTo('Die Verwandlung.apkg');
    await driver.click('[data-testid=vocab-anki-export]');
    const file = join(exports, 'Die Verwandlung.apkg');
    await written(file);
    assert.deepEqual([...readFileSync(file).subarray(0, 4)], [0x50, 0x4b, 0x03, 0x04], 'a zip archive');

    const deck = readPackage(file);
    assert.equal(deck.ver, 11);
    assert.deepEqual(deck.decks, ['Die Verwandlung']);
    assert.deepEqual(deck.names, ['0', '1', '2', 'collection.anki2', 'media']);
    assert.equal(Object.keys(deck.media).length, 3, 'every German word is spoken');
    assert.equal(deck.cards, 3);
    const dream = deck.notes.find((fields) => fields[0] === 'Träumen');
    assert.equal(dream[1], 'Traum');
    assert.match(dream[4], /^<span class="orlavin-article" style="color: #1581BF">der<\/span>$/);
    assert.match(dream[5], /unruhigen <b>Träumen<\/b> erwachte/);
    assert.match(dream[7], /^\[sound:orlavin-[0-9a-f]+\.wav\]$/);
    assert.equal(deck.notes.find((fields) => fields[0] === 'erwachte')[6], 'When Gregor Samsa woke one morning from troubled dreams.');

    saveTo('');
    assert.deepEqual(await driver.invoke('vocabulary.exportAnki', { bookId: german.id }), { ok: true, result: false });
    assert.deepEqual(readdirSync(exports), ['Die Verwandlung.apkg']);
  });

  test("the index writes a language's deck, picked from the menu when the library holds several", async () => {
    await driver.navigate('orlavin://localhost/vocabulary');
    await driver.waitFor('return document.querySelectorAll("[data-testid=vocab-card]").length === 2');
    saveTo('japanese.apkg');
    await driver.click('[data-testid=vocab-anki-export]');
    await driver.click('[data-testid=vocab-anki-menu] [data-value=ja]');
    await written(join(exports, 'japanese.apkg'));
    const deck = readPackage(join(exports, 'japanese.apkg'));
    assert.deepEqual(deck.decks, ['Orlavin — Japanese']);
    assert.deepEqual(deck.notes.map((fields) => fields[0]), ['猫']);
    assert.equal(deck.notes[0][5], '吾輩は<b>猫</b>である。');
  });

  test('screenshots in English and Japanese at both window sizes', async () => {
    mkdirSync(SHOTS, { recursive: true });
    for (const locale of ['en', 'ja']) {
      await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: locale });
      for (const [width, height] of [[1600, 1000], [1000, 700]]) {
        await driver.resize(width, height);
        await driver.navigate(`orlavin://localhost/vocabulary/${german.id}`);
        await driver.waitFor('return document.querySelectorAll("[data-entry]").length === 3');
        await driver.settle();
        await driver.screenshot(join(SHOTS, `vocabulary-anki-book-${locale}-${width}x${height}.png`));
        await driver.navigate('orlavin://localhost/vocabulary');
        await driver.waitFor('return document.querySelectorAll("[data-testid=vocab-card]").length === 2');
        await driver.click('[data-testid=vocab-anki-export]');
        await driver.waitFor('return document.querySelectorAll("[data-testid=vocab-anki-menu] [role=menuitem]").length === 2');
        await driver.settle();
        await driver.screenshot(join(SHOTS, `vocabulary-anki-index-${locale}-${width}x${height}.png`));
      }
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
  });
});
