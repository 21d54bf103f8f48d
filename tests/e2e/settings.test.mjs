// The settings screen in the real window: the address fragment picks the section, the account
// section shows the e-mail address and renames without touching the user name, the reading
// defaults reach the reader's preferences and the automatic theme, the language grid switches the
// interface, and the danger zone deletes the account after a confirmation.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, cloudCall, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('the settings screen', () => {
  let home;
  let cloud;
  let driver;
  const name = `set${Date.now() % 100000}`;
  const password = 'a-long-password-1';

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.resize(1600, 1000);
    await driver.register(name, password);
    mkdirSync(SHOTS, { recursive: true });
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  const section = () => driver.execute('return document.querySelector(".settings-main")?.dataset.activeSection ?? null');
  const open = async (fragment) => {
    await driver.navigate(`orlavin://localhost/settings${fragment}`);
    await driver.waitFor('return !!document.querySelector("[data-screen=settings]")');
    await driver.settle();
  };

  test('the fragment picks the section, and an unknown one shows the account', async () => {
    // The window is never narrower than 1000 px, so the sidebar is always there; the narrow
    // drill-down list is covered by the screen's own tests.
    await open('#ai');
    assert.equal(await section(), 'ai');
    assert.equal(await driver.execute('return document.querySelector(".settings-sidebar .is-active").textContent'), 'AI / Translation');
    await open('#foo');
    assert.equal(await section(), 'account');
    await driver.click('[data-section-link=language]');
    await driver.waitFor('return location.hash === "#language"');
    assert.equal(await section(), 'language');
  });

  test('the account shows the e-mail address, and a nickname leaves the user name as it was', async () => {
    await open('#account');
    await driver.waitForText('[data-testid=account-email]', `${name}@example.org`);
    await driver.click('[data-testid=account-nickname] [aria-label="Edit nickname"]');
    // Typed as a user would: the field opens filled with the name shown.
    await driver.execute(
      `const input = document.querySelector('[data-testid=account-nickname] input');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'Ada Lovelace');
       input.dispatchEvent(new Event('input', { bubbles: true }));
       input.blur();`,
    );
    await driver.waitForText('[data-testid=account-nickname]', 'Ada Lovelace');
    const { user } = await cloudCall(cloud, await sessionToken(), 'GET', '/api/v1/auth/me');
    assert.equal(user.username, name);
    assert.equal(user.nickname, 'Ada Lovelace');
    // After a reload the cached user still signs in under its own name and shows the e-mail.
    await open('#account');
    await driver.waitForText('[data-testid=account-email]', `${name}@example.org`);
    await driver.waitForText('.user-menu__name', 'Ada Lovelace');
  });

  test('reading defaults are stored, and the automatic theme follows the clock', async () => {
    await open('#reading');
    await driver.waitFor('return !!document.querySelector("[data-testid=font-size-range]")');
    await driver.execute(
      `const range = document.querySelector('[data-testid=font-size-range]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(range, '24');
       range.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await driver.click('[data-action=toggle-fonts]');
    await driver.click('[data-action=add-language]');
    await driver.waitFor('return !!document.querySelector("[data-testid=add-language-dialog] .add-language__divider")');
    await driver.click('[data-testid=add-language-dialog] [data-language=de]');
    await driver.waitFor('return !!document.querySelector(".font-row[data-language=de]")');
    await driver.click('.font-row[data-language=de] .font-menu__trigger');
    await driver.click('.font-row[data-language=de] [data-font=literata]');
    await sleep(1000); // saved after a short pause
    const prefs = await driver.invoke('preferences.get');
    assert.equal(prefs.result.fontSize, 24);
    assert.deepEqual(prefs.result.fontPerLanguage, { de: 'literata' });

    await driver.click('[data-testid=theme-auto]');
    const hour = await driver.execute('return new Date().getHours()');
    const scheduled = hour >= 6 && hour < 18 ? 'light' : 'dark';
    await driver.waitFor(`return document.documentElement.dataset.theme === "${scheduled}"`);
    const mode = await driver.invoke('storage.get', { key: 'orlavin-theme-mode' });
    assert.equal(mode.result, 'auto');
    // A theme chosen by hand ends the automatic mode.
    await driver.click('[data-testid=reading-theme] [data-segment=dark]');
    await driver.waitFor('return document.documentElement.dataset.theme === "dark" && !document.querySelector("[data-testid=theme-auto]").checked');
    for (const [w, h] of [[1600, 1000], [1000, 700]]) {
      await driver.resize(w, h);
      await driver.screenshot(join(SHOTS, `settings-reading-dark-en-${w}x${h}.png`));
    }
    await driver.click('[data-testid=reading-theme] [data-segment=light]');
    await driver.resize(1600, 1000);
  });

  test('every section in English and Japanese at both window sizes', async () => {
    for (const locale of ['en', 'ja']) {
      await open('#language');
      await driver.click(`.language-grid [data-locale=${locale}]`);
      await driver.waitFor(`return document.documentElement.lang === "${locale}"`);
      for (const id of ['account', 'reading', 'ai', 'language', 'updater']) {
        await open(`#${id}`);
        await driver.waitFor(`return document.querySelector(".settings-main")?.dataset.activeSection === "${id}" && !document.querySelector("[aria-busy=true]")`);
        for (const [w, h] of [[1600, 1000], [1000, 700]]) {
          await driver.resize(w, h);
          await driver.executeAsync('const done = arguments[0]; document.fonts.ready.then(() => done())');
          await driver.screenshot(join(SHOTS, `settings-${id}-${locale}-${w}x${h}.png`));
        }
        await driver.resize(1600, 1000);
      }
    }
    assert.equal(await driver.execute('return document.querySelector(".settings-sidebar [data-section-link=account]").textContent'), 'アカウント');
    await open('#language');
    await driver.click('.language-grid [data-locale=en]');
    await driver.waitForText('.settings-sidebar [data-section-link=account]', 'Account');
  });

  test('the danger zone asks once more, and Cancel brings back the single button', async () => {
    await open('#account');
    await driver.click('[data-testid=danger-zone] [data-action=delete-account]');
    await driver.click('[data-testid=danger-zone] [data-action=cancel-delete]');
    assert.equal(await driver.execute('return document.querySelectorAll("[data-testid=danger-zone] button").length'), 1);
    await driver.click('[data-testid=danger-zone] [data-action=delete-account]');
    await driver.click('[data-testid=danger-zone] [data-action=confirm-delete]');
    await driver.waitFor('return !!document.querySelector("[data-screen=login]")', { timeout: 20000 });
    const login = await fetch(`${cloud.origin}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: name, password }),
    });
    assert.equal(login.status, 401, 'the account is gone');
  });

  /** The session of the signed-in window, as the cloud knows it. */
  async function sessionToken() {
    const reply = await fetch(`${cloud.origin}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: name, password }),
    });
    return (await reply.json()).sessionToken;
  }
});
