// Application updates in the real window: the Updates section of the settings checks the
// reference cloud's update folder, refuses an archive signed with another key (the installed
// file stays as it was), and installs one signed with the configured key into a stand-in
// executable, ending on the line that says the update runs from the next start.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, ROOT, makeHome } from './lib/webdriver.mjs';

const SHOTS = process.env.ORLAVIN_SHOTS_DIR ?? join(ROOT, 'build', 'e2e-shots');
const OLD_BUILD = '#!/bin/sh\necho installed 0.2.1\n';
const NEW_BUILD = '#!/bin/sh\necho new 0.3.0\n';
const NOTES = 'Faster page turns.\nFixes:\n  - the lost bookmark';

/** A test key pair made by minisign (no password); it signs nothing but these archives. */
function makeKeys(dir, name) {
  const pub = join(dir, `${name}.pub`);
  const key = join(dir, `${name}.key`);
  execFileSync('minisign', ['-G', '-W', '-f', '-p', pub, '-s', key], { stdio: 'ignore' });
  return { pub, key };
}
function sign(keys, file) {
  execFileSync('minisign', ['-S', '-s', keys.key, '-m', file, '-x', `${file}.minisig`, '-t', 'e2e archive'], { stdio: 'ignore' });
  return readFileSync(`${file}.minisig`, 'utf8');
}

describe('application updates', () => {
  let home;
  let cloud;
  let driver;
  let updates;
  let target;
  let release;
  let other;

  const serve = (version, archiveName, bytes, keys) => {
    const archive = join(updates, 'archives', archiveName);
    writeFileSync(archive, bytes);
    const signature = sign(keys, archive);
    const manifest = {
      version,
      notes: NOTES,
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { 'linux-x86_64': { url: `${cloud.origin}/desktop/archives/${archiveName}`, signature } },
    };
    writeFileSync(join(updates, 'latest', 'linux.json'), JSON.stringify(manifest));
  };
  const state = () => driver.execute('return document.querySelector("[data-testid=settings-updater]")?.dataset.state');
  const waitState = (kind) =>
    driver.waitFor('return document.querySelector("[data-testid=settings-updater]")?.dataset.state === arguments[0]', { args: [kind], timeout: 30000 });
  const resultText = () => driver.execute('return document.querySelector(".settings-updater__result").innerText.trim()');
  const openSection = async () => {
    await driver.navigate('orlavin://localhost/settings#updater');
    await driver.waitFor('return !!document.querySelector("[data-testid=settings-updater]")');
    await driver.execute('document.querySelector("[data-testid=settings-updater]").scrollIntoView()');
  };
  // The section's result in view, at both window sizes.
  const shoot = async (what, locale) => {
    for (const [w, h] of [[1600, 1000], [1000, 700]]) {
      await driver.resize(w, h);
      await driver.execute('document.querySelector(".settings-updater__result").scrollIntoView({ block: "end" })');
      await driver.screenshot(join(SHOTS, `updates-${what}-${locale}-${w}x${h}.png`));
    }
  };
  const installFolder = () =>
    Object.fromEntries(readdirSync(join(home.dir, 'bin')).map((n) => [n, [statSync(join(home.dir, 'bin', n)).mode & 0o7777, readFileSync(join(home.dir, 'bin', n), 'utf8')]]));

  before(async () => {
    home = makeHome();
    updates = join(home.dir, 'updates');
    mkdirSync(join(updates, 'latest'), { recursive: true });
    mkdirSync(join(updates, 'archives'), { recursive: true });
    const keysDir = join(home.dir, 'test-keys');
    mkdirSync(keysDir);
    release = makeKeys(keysDir, 'test-release');
    other = makeKeys(keysDir, 'test-other');
    mkdirSync(join(home.dir, 'bin'));
    target = join(home.dir, 'bin', 'orlavin');
    writeFileSync(target, OLD_BUILD);
    chmodSync(target, 0o755);

    cloud = await Cloud.start(home, { updates });
    const publicKey = readFileSync(release.pub).toString('base64');
    driver = await Driver.start(home, {
      args: ['--cloud', cloud.origin, '--update-endpoint', `${cloud.origin}/desktop/latest/{{target}}.json`, '--update-key', publicKey],
      env: { ORLAVIN_UPDATE_TARGET: target },
    });
    await driver.resize(1600, 1000);
    await driver.register(`upd${Date.now() % 100000}`);
    mkdirSync(SHOTS, { recursive: true });
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('the running version is up to date; another key is refused; the configured key installs', async () => {
    serve('0.2.1', 'orlavin-0.2.1', OLD_BUILD, release);
    await openSection();
    assert.equal(await state(), 'idle');
    await driver.click('.settings-updater__check');
    await waitState('up_to_date');
    assert.equal(await resultText(), "You're on the latest version.");

    // Signed with a key this build does not trust: the installation fails, nothing changes.
    const before = installFolder();
    serve('0.3.0', 'orlavin-0.3.0-other', NEW_BUILD, other);
    await driver.click('.settings-updater__check');
    await waitState('available');
    await driver.click('.settings-updater__install');
    await waitState('error');
    assert.match(await resultText(), /^the update was signed with key [0-9A-F]{1,16}, not with this build's update key [0-9A-F]{1,16}$/);
    assert.deepEqual(installFolder(), before);
    await shoot('refused', 'en');

    serve('0.3.0', 'orlavin-0.3.0', NEW_BUILD, release);
    await driver.click('.settings-updater__check');
    await waitState('available');
    assert.equal(await driver.execute('return document.querySelector(".settings-updater__version").textContent'), '0.3.0');
    assert.equal(await driver.execute('return document.querySelector(".settings-updater__notes").textContent'), NOTES);
    await shoot('available', 'en');
    await driver.click('.settings-updater__install');
    await waitState('installed');
    assert.equal(await resultText(), 'Update installed — it takes effect the next time you start Orlavin Desktop.');
    assert.deepEqual(installFolder(), { orlavin: [0o755, NEW_BUILD], 'orlavin.old': [0o755, OLD_BUILD] });
    await shoot('installed', 'en');

    // Coming back to the section shows it idle again.
    await driver.navigate('orlavin://localhost/');
    await openSection();
    assert.equal(await state(), 'idle');
    assert.equal(await resultText(), '');
  });

  test('the section reads in Japanese', async () => {
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'ja' });
    await openSection();
    await driver.click('.settings-updater__check');
    await waitState('available');
    await shoot('available', 'ja');
    await driver.click('.settings-updater__install');
    await waitState('installed');
    assert.equal(await resultText(), 'アップデートをインストールしました。次回 Orlavin Desktop を起動したときに反映されます。');
    await shoot('installed', 'ja');
    await driver.invoke('storage.set', { key: 'orlavin-ui-locale', value: 'en' });
  });
});
