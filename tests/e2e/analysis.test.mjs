// Sentence analysis in the real window: a selection inside a sentence analyses the whole
// sentence through the AI provider (a loopback server speaking the chat-completion protocol),
// the panel shows its words in their colours with structure and translation, and a tapped word
// opens its popover above the panel's sentence.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { selectOnPage } from './lib/page.mjs';
import { Cloud, Driver, ROOT, cloudCall, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');
const CATEGORIES = ['article', 'noun', 'verb', 'adverb', 'preposition'];

/** The analysis a provider would give: each numbered sentence of the prompt, word by word. */
function analysisReply(prompt) {
  const list = prompt.slice(prompt.indexOf('Sentences:\n') + 'Sentences:\n'.length);
  const sentences = list.split('\n').map((line) => line.replace(/^\d+\.\s*/, ''));
  return {
    sentences: sentences.map((originalText) => ({
      originalText,
      translation: `(English) ${originalText}`,
      structure: 'Main clause: subject, finite verb in second position, then the adverbial phrases that place the action in space and time, as German main clauses do.',
      words: originalText
        .replace(/[.,!?]/g, '')
        .split(/\s+/)
        .filter(Boolean)
        .map((word, i) => ({ word, base: word, pos: CATEGORIES[i % CATEGORIES.length], meaning: `meaning of ${word}` })),
    })),
  };
}

/** A loopback chat-completion provider; records the prompts it was sent. */
async function startProvider() {
  const prompts = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const request = JSON.parse(body);
      const prompt = request.messages.at(-1).content;
      prompts.push(prompt);
      const content = prompt.includes('Sentences:\n')
        ? '```json\n' + JSON.stringify(analysisReply(prompt)) + '\n```'
        : JSON.stringify({ word: /Word: "([^"]+)"/.exec(prompt)?.[1] ?? '', base: '', pos: 'other', meaning: 'a word' });
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }));
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, prompts, url: `http://127.0.0.1:${server.address().port}/v1/chat/completions` };
}

const TEXT =
  'Erstes Kapitel\n\nDas Haus stand am Ende der Straße. Vor dem Haus wuchs ein alter Baum. Die Kinder spielten dort jeden Sommer.\n\n' +
  'Eines Morgens kam ein Fremder in das Dorf. Er trug einen grauen Mantel.\n';

describe('sentence analysis', () => {
  let home;
  let cloud;
  let provider;
  let driver;
  let book;
  const user = { username: `ana${Date.now() % 100000}`, email: `ana${Date.now()}@example.org`, password: 'a-long-password-1' };

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    provider = await startProvider();
    const { sessionToken } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    book = (await cloudCall(cloud, sessionToken, 'POST', '/api/v1/users/me/books', { title: 'Das Dorf', language: 'de', text: TEXT })).book;
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
    const saved = await driver.invoke('ai.saveConfig', { config: { provider: 'custom', apiKey: 'sk-e2e-analysis-key', model: 'test-model', customEndpoint: provider.url } });
    assert.ok(saved.ok, JSON.stringify(saved));
    await driver.navigate(`orlavin://localhost/read/${book.id}`);
    await driver.waitFor('return !document.querySelector(".reader-skeleton") && document.querySelectorAll(".reader-content .word").length > 10', { timeout: 60000 });
    mkdirSync(SHOTS, { recursive: true });
  });
  after(async () => {
    await driver?.quit();
    provider?.server.close();
    await cloud?.stop();
    home?.remove();
  });

  test('two words inside a sentence analyse the whole sentence, shown word by word', async () => {
    await selectOnPage(driver, 'alter Baum');
    await driver.click('.selection-toolbar [data-action=analyze]');
    await driver.waitFor('return document.querySelectorAll("[data-testid=analysis-section]").length === 1');
    assert.match(provider.prompts.at(-1), /Sentences:\n1\. Vor dem Haus wuchs ein alter Baum\.$/);
    const words = await driver.execute('return [...document.querySelectorAll("[data-testid=analysis-section] .word-token")].map((w) => [w.lastChild.textContent, w.dataset.pos])');
    assert.deepEqual(words.slice(0, 3), [['Vor', 'article'], ['dem', 'noun'], ['Haus', 'verb']]);
    assert.ok(await driver.execute('return !!document.querySelector(".analysis-section__toggle")'), 'the long structure is folded');
  });

  test('a selection across two sentences gives two numbered sections; a tapped word opens its popover above', async () => {
    await driver.click('[data-testid=analysis-close]');
    await selectOnPage(driver, 'Baum. Die Kinder');
    await driver.click('.selection-toolbar [data-action=analyze]');
    await driver.waitFor('return document.querySelectorAll("[data-testid=analysis-section]").length === 2');
    assert.deepEqual(await driver.execute('return [...document.querySelectorAll(".analysis-section__number")].map((n) => n.textContent)'), ['1', '2']);

    for (const locale of ['en', 'ja']) {
      await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: locale });
      if (locale === 'ja') {
        await driver.navigate(`orlavin://localhost/read/${book.id}`);
        await driver.waitFor('return !document.querySelector(".reader-skeleton") && document.querySelectorAll(".reader-content .word").length > 10', { timeout: 60000 });
        await selectOnPage(driver, 'Baum. Die Kinder');
        await driver.click('.selection-toolbar [data-action=analyze]');
        await driver.waitFor('return document.querySelectorAll("[data-testid=analysis-section]").length === 2');
      }
      for (const [width, height] of [[1600, 1000], [1000, 700]]) {
        await driver.resize(width, height);
        await driver.screenshot(join(SHOTS, `analysis-${locale}-${width}x${height}.png`));
      }
    }
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });

    await driver.execute('document.querySelector("[data-testid=analysis-section] .word-token").setAttribute("data-e2e-token", "")');
    await driver.click('[data-e2e-token]');
    await driver.waitFor('return !!document.querySelector("[data-testid=word-popover-mark]")');
    const placed = await driver.execute(
      `const pop = document.querySelector('[data-testid=word-popover]').getBoundingClientRect();
       const words = document.querySelector('.analysis-section__words').getBoundingClientRect();
       return { popBottom: pop.bottom, wordsTop: words.top, panelOpen: !!document.querySelector('[data-testid=analysis-panel]') };`,
    );
    assert.ok(placed.panelOpen, 'the panel stays open under the popover');
    assert.ok(placed.popBottom <= placed.wordsTop + 1, `the popover sits above the sentence's words: ${JSON.stringify(placed)}`);
    await driver.screenshot(join(SHOTS, 'analysis-popover-1600x1000.png'));
  });
});
