// The translation settings in the real window: the home header's dialog stores the provider,
// model and key; the key comes back masked when the dialog opens again, and it is written to
// no file of the profile (settings, database, log).
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');
const KEY = 'sk-e2e0123456789abcdefSECRET';

/** Every file under `dir`, recursively. */
function filesUnder(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) out.push(...filesUnder(path));
    else out.push(path);
  }
  return out;
}

describe('translation settings', () => {
  let home;
  let cloud;
  let driver;

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.register(`ai${Date.now() % 100000}`);
    mkdirSync(SHOTS, { recursive: true });
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  const openDialog = async () => {
    await driver.click('[data-testid=ai-settings-open]');
    await driver.waitFor('return !!document.querySelector(".ai-dialog .ai-settings__save")');
  };
  const keyField = () => driver.execute('const k = document.querySelector("#ai-settings-key"); return k && { value: k.value, type: k.type };');

  test('the home dialog stores provider, model and key; the key comes back masked and is in no file or log', async () => {
    await openDialog();
    await driver.click('.ai-settings__toggle button:first-child'); // On → DeepSeek
    await driver.waitFor('return document.querySelector("[data-provider=deepseek]")?.getAttribute("aria-pressed") === "true"');
    await driver.click('[data-provider=groq]');
    await driver.type('#ai-settings-key', KEY);
    await driver.execute('const s = document.querySelector("#ai-settings-model"); s.value = "llama-3.1-8b-instant"; s.dispatchEvent(new Event("change", { bubbles: true }));');
    await driver.click('.ai-settings__save');
    await driver.waitFor('return document.querySelector(".ai-settings__save")?.dataset.saved === "true"');
    for (const [w, h] of [[1600, 1000], [1000, 700]]) {
      await driver.request('POST', driver.s('/window/rect'), { width: w, height: h });
      await driver.screenshot(join(SHOTS, `ai-settings-${w}x${h}.png`));
    }
    await driver.execute('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })); window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));');
    await driver.waitFor('return !document.querySelector(".ai-dialog")');

    await openDialog();
    assert.deepEqual(await keyField(), { value: KEY, type: 'password' });
    assert.equal(await driver.execute('return document.querySelector("#ai-settings-model").value'), 'llama-3.1-8b-instant');
    const config = await driver.invoke('ai.getConfig');
    assert.deepEqual(config, { ok: true, result: { provider: 'groq', apiKey: KEY, model: 'llama-3.1-8b-instant', customEndpoint: null } });

    // Nothing of the profile holds the key: not the settings file, the database or the log.
    for (const file of filesUnder(home.dir)) {
      if (file.includes(`${join(home.dir, 'cloud')}`)) continue;
      assert.ok(!readFileSync(file).includes(KEY), `the key is written in ${file}`);
    }
  });
});
