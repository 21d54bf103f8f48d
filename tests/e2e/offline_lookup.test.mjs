// A word looked up with no AI key and the cloud out of reach: the dictionaries on the device
// answer in the real window, with the noun's article and plural and the verb's base form, and the
// popover says where the entry came from.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { tapWord, waitForSettledPage } from './lib/page.mjs';
import { Cloud, Driver, ROOT, cloudCall, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');

function germanBook() {
  const text =
    'Am Fluss\n\n' +
    [
      'Die Häuser am Fluss waren alt und schief, und ihre Dächer glänzten im Regen.',
      'Jeden Morgen ging der Junge über die Brücke zur Schule.',
      'Er zählte die Fenster, die Boote und die Vögel auf dem Wasser.',
      'Seine Schwester wartete am Tor und rief ihn beim Namen.',
      'Im Herbst kamen die Fischer spät nach Hause.',
    ].join(' ') +
    '\n';
  return { title: 'Am Fluss', author: 'Anonym', language: 'de', text, toc: [{ level: 1, title: 'Am Fluss', charOffset: 0 }] };
}

const popover = (driver) =>
  driver.execute(
    `const q = (s) => document.querySelector('[data-testid=word-popover] ' + s)?.textContent ?? null;
     return { word: q('.word-popover__word'), base: q('.word-popover__base'), pos: q('.word-popover__pos'),
              plural: q('.word-popover__plural'), meaning: q('.word-popover__meaning'), source: q('[data-testid=word-popover-source]') };`,
  );
const entryShown = (driver) => driver.waitFor('return !!document.querySelector("[data-testid=word-popover-mark]")', { timeout: 30000 });
const dismiss = (driver) => driver.execute('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))');

describe('looking words up on the device', () => {
  let home;
  let cloud;
  let driver;
  const user = { username: `offline${Date.now() % 100000}`, email: `offline${Date.now()}@example.org`, password: 'a-long-password-1' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    const { sessionToken } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    const { book } = await cloudCall(cloud, sessionToken, 'POST', '/api/v1/users/me/books', germanBook());
    mkdirSync(SHOTS, { recursive: true });
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.resize(1600, 1000);
    await driver.signIn(user);
    await driver.navigate(`orlavin://localhost/read/${book.id}`);
    await waitForSettledPage(driver);
    // No AI provider is configured, and from here on the cloud is gone.
    await cloud.stop();
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('a plural shows its noun with article, plural and meaning, marked as from the offline dictionary', async () => {
    await tapWord(driver, 'Häuser');
    await entryShown(driver);
    const shown = await popover(driver);
    assert.equal(shown.word, 'das Haus');
    assert.match(shown.pos, /^Nomen/);
    assert.equal(shown.plural, 'pl. Häuser');
    assert.match(shown.meaning, /^house\b/);
    assert.equal(shown.source, 'offline dictionary');
    for (const [width, height] of [[1600, 1000], [1000, 700]]) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `offline-lookup-noun-${width}x${height}.png`));
    }
    await driver.resize(1600, 1000);
    await dismiss(driver);
  });

  test('a past form shows its infinitive with "go" among the first meanings', async () => {
    await tapWord(driver, 'ging');
    await entryShown(driver);
    const shown = await popover(driver);
    assert.equal(shown.word, 'ging');
    assert.equal(shown.base, 'gehen');
    assert.match(shown.pos, /^Verb/);
    const firstMeanings = shown.meaning.split(/;\s*/).slice(0, 3);
    assert.ok(firstMeanings.some((m) => /^(to )?go$/.test(m)), `"go" among ${JSON.stringify(firstMeanings)}`);
    assert.equal(shown.source, 'offline dictionary');
    await driver.screenshot(join(SHOTS, 'offline-lookup-verb-1600x1000.png'));
    await dismiss(driver);
  });
});
