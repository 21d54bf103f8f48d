// A review session in the real window: the book's words come as flip cards, two at a time; a
// card turns over with a click and takes a grade; an unknown word comes back; the grades reach
// the cloud and the session ends with its counts.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, cloudCall, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');

const WORDS = [
  { word: 'Häuser', baseForm: 'das Haus', meaning: 'houses', posCategory: 'noun', nounInfo: { gender: 'das', plural: 'Häuser' }, context: 'Die Häuser am Fluss waren alt und <klein>.' },
  { word: 'lief', baseForm: 'laufen', meaning: 'ran', posCategory: 'verb', verbTable: { tenses: ['Präsens', 'Präteritum'], conjugation: [['laufe', 'läufst', 'läuft', 'laufen', 'lauft', 'laufen'], ['lief', 'liefst', 'lief', 'liefen', 'lieft', 'liefen']], perfekt: 'ist gelaufen' } },
];

describe('a review session', () => {
  let home;
  let cloud;
  let driver;
  let token;
  let book;
  const user = { username: `rev${Date.now() % 100000}`, email: `rev${Date.now()}@example.org`, password: 'a-long-password-1' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    ({ sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user));
    book = (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title: 'Am Fluss', language: 'de', text: 'Die Häuser am Fluss waren alt. Er lief davon.' })).book;
    for (const w of WORDS) await cloudCall(cloud, token, 'POST', '/api/v1/vocabulary', { bookId: book.id, language: 'de', page: 1, ...w });
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
    mkdirSync(SHOTS, { recursive: true });
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  const openSession = async () => {
    await driver.navigate(`orlavin://localhost/review?bookId=${book.id}&showAll=1`);
    await driver.waitFor('return document.querySelectorAll("[data-testid=review-card]").length === 2');
  };

  test('flip cards take grades; an unknown word comes back; the session ends with its counts', async () => {
    await openSession();
    await driver.execute('document.querySelectorAll("[data-testid=review-flip]").forEach((c, i) => c.setAttribute("data-e2e-card", String(i)))');
    // A click on the word turns the card (one on its speak button would read it instead).
    await driver.click('[data-e2e-card="0"] .review-card__front .review-card__word');
    await driver.waitFor('return document.querySelector("[data-e2e-card=\\"0\\"]").classList.contains("is-flipped") && document.querySelectorAll(".review-grade").length === 3');
    const back = await driver.execute('return document.querySelector("[data-e2e-card=\\"0\\"] .review-card__back").textContent');
    assert.ok(/houses|ran/.test(back), back);
    await driver.click('[data-e2e-card="1"] .review-card__front .review-card__word');
    await driver.waitFor('return document.querySelectorAll(".review-grade").length === 6');
    for (const [width, height] of [[1600, 1000], [1000, 700]]) {
      await driver.resize(width, height);
      await driver.screenshot(join(SHOTS, `review-cards-${width}x${height}.png`));
    }
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });

    // The first card is not known: it leaves to the left and comes back after the second.
    await driver.execute('document.querySelectorAll(".review-grade--dont-know")[0].setAttribute("data-e2e-grade", "")');
    await driver.click('[data-e2e-grade]');
    await driver.waitFor('return document.querySelector("[data-testid=review-progress]").textContent === "1/2"');
    await driver.waitFor('return document.querySelectorAll("[data-testid=review-card]").length === 2 && !document.querySelector("[data-testid=review-card][style*=opacity]")');
    for (let i = 0; i < 2; i++) {
      await driver.execute('document.querySelectorAll("[data-testid=review-flip]:not(.is-flipped)").forEach((c) => c.click())');
      await driver.waitFor('return document.querySelectorAll(".review-grade--know").length > 0');
      await driver.execute('document.querySelectorAll(".review-grade--know")[0].click()');
      await driver.waitFor(`return document.querySelector("[data-testid=review-progress]")?.textContent === "${i + 2}/2" || !!document.querySelector("[data-testid=review-done]")`);
      await new Promise((r) => setTimeout(r, 400));
    }
    await driver.waitForText('[data-testid=review-stats]', "2 know · 0 fuzzy · 1 don't know");
    for (const locale of ['en', 'ja']) {
      await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: locale });
      if (locale === 'ja') {
        await openSession();
        await driver.execute('document.querySelectorAll("[data-testid=review-flip]").forEach((c) => c.click())');
      }
      for (const [width, height] of [[1600, 1000], [1000, 700]]) {
        await driver.resize(width, height);
        await driver.screenshot(join(SHOTS, `review-${locale}-${width}x${height}.png`));
      }
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });

    const due = await cloudCall(cloud, token, 'GET', `/api/v1/reviews/due?bookId=${book.id}&showAll=1`);
    assert.deepEqual(due.entries.map((e) => e.reviewCount).sort(), [1, 2]);
  });

  test('spelling checks the base form in any case', async () => {
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await openSession();
    await driver.execute('[...document.querySelectorAll(".review-modes [role=radio]")][1].click()');
    await driver.waitFor('return document.querySelectorAll(".review-card__answer input").length === 2');
    const prompt = await driver.execute('return document.querySelector(".review-card__meaning--prompt").textContent');
    const answer = prompt === 'ran' ? ' LAUFEN ' : ' DAS haus ';
    await driver.execute('document.querySelector(".review-card__answer input").setAttribute("data-e2e-answer", "")');
    await driver.type('[data-e2e-answer]', answer);
    await driver.execute('document.querySelector(".review-card__answer button[type=submit]").click()');
    await driver.waitFor('return document.querySelector("[data-testid=review-feedback] .review-right")?.textContent === arguments[0]', { args: [answer.trim()] });
    await driver.screenshot(join(SHOTS, 'review-spelling-1600x1000.png'));
  });
});
