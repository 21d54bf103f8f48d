// Changes the cloud keeps refusing, end to end: the notice lists them with the cloud's reason,
// and the user sends one again or gives it up.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome, cloudCall } from './lib/webdriver.mjs';

// Pictures for a person to look at; outside the tracked tree.
const SHOTS = process.env.ORLAVIN_SHOTS ?? join(ROOT, 'build', 'e2e-shots');

const sql = (db, statement) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, statement], { encoding: 'utf8' }).trim();
const quote = (text) => `'${String(text).replaceAll("'", "''")}'`;

describe('changes the cloud keeps refusing', () => {
  let home;
  let cloud;
  let driver;
  let db;
  const user = { username: `sync${Date.now() % 100000}`, email: `sync${Date.now()}@example.org`, password: 'kept-on-device' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    const book = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', {
      title: 'Die Verwandlung', author: 'Franz Kafka', language: 'de', text: 'Als Gregor Samsa eines Morgens aus unruhigen Träumen erwachte.',
    })).book;
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
    const me = await driver.invoke('auth.currentUser');
    assert.ok(me.ok && me.result?.id, JSON.stringify(me));
    // Two changes refused five times, as the outbox leaves them: a word saved for a book the
    // cloud no longer has, and a reading position.
    db = join(home.dataDir, 'orlavin.db');
    const word = { tempId: 'temp_0b9d3c8e-7c55-4a8f-9b57-1f2d3e4a5b6c', body: { bookId: 'gone', word: 'Weltschmerz', language: 'de', page: 3 } };
    // The book was open when its position was taken, so this device holds its copy.
    sql(db, `INSERT OR IGNORE INTO hybrid_books (id, user_id, server_id, title, language, content, created_at)
             VALUES (${quote(book.id)}, ${quote(me.result.id)}, ${quote(book.id)}, 'Die Verwandlung', 'de', 'Als Gregor Samsa', '2026-12-01T09:00:00.000Z')`);
    sql(db, `INSERT INTO hybrid_vocabulary (id, user_id, book_id, word, language, page, created_at) VALUES (${quote(word.tempId)}, '', 'gone', 'Weltschmerz', 'de', 3, '2026-12-01T10:00:00.000Z');
             INSERT INTO outbox (domain, op_type, payload, created_at, attempts, last_error, user_id, request_key) VALUES
               ('vocabulary', 'create', ${quote(JSON.stringify(word))}, '2026-12-01T10:00:00.000Z', 5, 'Book not found (HTTP 404)', ${quote(me.result.id)}, 'k1'),
               ('books', 'saveProgress', ${quote(JSON.stringify({ body: { action: 'saveProgress', bookId: book.id, anchorText: 'Als Gregor Samsa', progress: 0.5, rawStart: 0 } }))}, '2026-12-01T10:05:00.000Z', 5, 'Invalid reading position (HTTP 400)', ${quote(me.result.id)}, 'k2');`);
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('the notice lists each change with its record and the cloud\'s reason', async () => {
    await driver.navigate('orlavin://localhost/');
    await driver.waitForText('.sync-notice__title', 'Changes not saved to your account (2)');
    await driver.click('.sync-notice__toggle');
    await driver.waitForText('.sync-notice__list', 'Weltschmerz');
    const text = await driver.execute('return document.querySelector(".sync-notice__list").innerText');
    assert.match(text, /Word\s+Weltschmerz/);
    assert.match(text, /Book not found \(HTTP 404\)/);
    assert.match(text, /Book\s+Die Verwandlung/);
    assert.match(text, /Invalid reading position \(HTTP 400\)/);
  });

  test('screenshots in English and Japanese at both window sizes', async () => {
    mkdirSync(SHOTS, { recursive: true });
    for (const locale of ['en', 'ja']) {
      await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: locale });
      await driver.navigate('orlavin://localhost/');
      await driver.waitFor('return !!document.querySelector(".sync-notice__toggle")');
      await driver.click('.sync-notice__toggle');
      await driver.waitFor('return !!document.querySelector(".sync-notice__list")');
      for (const [width, height] of [[1600, 1000], [1000, 700]]) {
        await driver.request('POST', driver.s('/window/rect'), { width, height });
        await driver.screenshot(join(SHOTS, `sync-notice-${locale}-${width}x${height}.png`));
      }
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
  });

  test('discarding a refused create removes it and the word it made on this device', async () => {
    await driver.navigate('orlavin://localhost/');
    await driver.waitFor('return !!document.querySelector(".sync-notice__toggle")');
    await driver.click('.sync-notice__toggle');
    await driver.waitForText('.sync-notice__list', 'Weltschmerz');
    await driver.execute(
      `const item = [...document.querySelectorAll('.sync-notice__item')].find((li) => li.textContent.includes('Weltschmerz'));
       [...item.querySelectorAll('button')].find((b) => b.textContent === 'Discard').click();`,
    );
    await driver.waitForText('.sync-notice__title', 'Changes not saved to your account (1)');
    assert.equal(sql(db, "SELECT count(*) FROM outbox WHERE domain = 'vocabulary'"), '0');
    assert.equal(sql(db, 'SELECT count(*) FROM hybrid_vocabulary'), '0');
  });

  test('trying again sends the change at once; an answer the cloud takes ends the notice', async () => {
    await driver.execute(
      `[...document.querySelectorAll('.sync-notice__item button')].find((b) => b.textContent === 'Try again').click();`,
    );
    await driver.waitFor('return !document.querySelector(".sync-notice")', { timeout: 20000 });
    // The pass it started took the position to the cloud.
    for (let i = 0; i < 100 && sql(db, 'SELECT count(*) FROM outbox') !== '0'; i++) await new Promise((r) => setTimeout(r, 100));
    assert.equal(sql(db, 'SELECT count(*) FROM outbox'), '0');
  });
});
