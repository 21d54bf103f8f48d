// Accounts end to end: the real window under Xvfb against the reference cloud service.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cloud, Driver, makeHome } from './lib/webdriver.mjs';

const screenIs = (screen) => `return !!document.querySelector('[data-screen="${screen}"]') && location.pathname;`;
const ENTER = '\uE007';
const SELECT_ALL = '\uE009a\uE009'; // Control+A
const BACKSPACE = '\uE003';

async function signIn(driver, identity, password) {
  await driver.waitFor(screenIs('login'));
  await driver.type('input[name=identity]', identity);
  await driver.type('input[name=password]', password);
  await driver.click('button[type=submit]');
}

async function openMenu(driver) {
  await driver.click('.user-menu__button');
  await driver.waitFor('return !!document.querySelector(".user-menu__panel")');
}

describe('accounts against the cloud service', () => {
  let home;
  let cloud;
  let driver;
  const user = { name: `ada${Date.now() % 100000}`, email: `ada${Date.now()}@example.org`, password: 'lovelace-1815' };
  const secrets = [user.password];

  before(async () => {
    home = makeHome();
    cloud = await Cloud.start(home);
    // Every bridge message and reply is traced: what the traces write is checked at the end.
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin], env: { ORLAVIN_TRACE_SCHEME: '1' } });
  });
  after(async () => {
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('registration with differing passwords sends nothing', async () => {
    await driver.navigate('orlavin://localhost/register');
    await driver.waitFor(screenIs('register'));
    await driver.type('input[name=username]', 'mismatch-user');
    await driver.type('input[name=email]', 'mismatch@example.org');
    await driver.type('input[name=password]', 'secret-one');
    await driver.type('input[name=confirm]', 'secret-two');
    await driver.click('button[type=submit]');
    await driver.waitForText('.auth-error', 'Passwords do not match');
    const log = readFileSync(home.logFile, 'utf8');
    assert.doesNotMatch(log, /auth\/register/);
  });

  test('registering signs in and lands on the home screen', async () => {
    await driver.type('input[name=username]', user.name);
    await driver.type('input[name=email]', user.email);
    await driver.type('input[name=password]', user.password);
    await driver.type('input[name=confirm]', user.password);
    await driver.click('button[type=submit]');
    assert.equal(await driver.waitFor(screenIs('home')), '/');
    await driver.waitForText('.user-menu__name', user.name);
  });

  test('a nickname of spaces sends nothing and closes the editor; a real one shows at once', async () => {
    await openMenu(driver);
    await driver.click('.user-menu__nickname button');
    // No clearing first: that would leave the field, which saves and closes the editor.
    await driver.type('.user-menu__nickname-input', `${SELECT_ALL}${BACKSPACE}   ${ENTER}`, { clear: false });
    await driver.waitFor('return !document.querySelector(".user-menu__nickname-input")');
    assert.doesNotMatch(readFileSync(home.logFile, 'utf8'), /"method":"PUT","status"/);
    await driver.click('.user-menu__nickname button');
    await driver.type('.user-menu__nickname-input', `${SELECT_ALL}${BACKSPACE}Countess${ENTER}`, { clear: false });
    await driver.waitForText('.user-menu__name', 'Countess');
  });

  test('signing out ends on the sign-in screen and forgets the session', async () => {
    await driver.click('[data-action=sign-out]');
    assert.equal(await driver.waitFor(screenIs('login')), '/login');
    await driver.navigate('orlavin://localhost/settings');
    assert.equal(await driver.waitFor(screenIs('login')), '/login');
  });

  test('a wrong password shows the cloud\'s own message', async () => {
    await signIn(driver, user.name, 'not-the-password');
    const text = await driver.waitFor('const e = document.querySelector(".auth-error"); return e && e.textContent;');
    const body = await (
      await fetch(`${cloud.origin}/api/v1/auth/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ email: user.name, password: 'not-the-password' }),
      })
    ).json();
    assert.equal(text, body.error);
    // The fields keep what was typed.
    assert.equal(await driver.execute('return document.querySelector("input[name=identity]").value'), user.name);
  });

  test('signs in by user name and by e-mail', async () => {
    for (const identity of [user.name, user.email]) {
      const started = Date.now();
      await signIn(driver, identity, user.password);
      await driver.waitFor(screenIs('home'));
      console.log(`# sign-in to home screen (${identity.includes('@') ? 'e-mail' : 'user name'}): ${Date.now() - started} ms`);
      await openMenu(driver);
      // Signing out reloads the page at /login: wait for the new page, so that the next
      // navigation is not overtaken by that reload.
      await driver.execute('window.__beforeSignOut = true;');
      await driver.click('[data-action=sign-out]');
      await driver.waitFor(`return !window.__beforeSignOut && ${screenIs('login').replace(/^return /, '')}`);
    }
  });

  test('password recovery mails a link that opens the new-password screen, and the new password works', async () => {
    await driver.navigate('orlavin://localhost/forgot-password');
    await driver.waitFor(screenIs('forgot-password'));
    await driver.type('input[name=email]', user.email);
    await driver.click('button[type=submit]');
    await driver.waitForText('[role=status]', 'Check your email for the reset link.');
    const mails = readdirSync(cloud.mailDir).filter((f) => f.endsWith('.eml'));
    assert.equal(mails.length, 1);
    const mail = readFileSync(join(cloud.mailDir, mails[0]), 'utf8').replace(/=\r?\n/g, '').replace(/=3D/g, '=');
    const link = mail.match(/orlavin:\/\/localhost\/reset-password\?[^\s"<>]+/)?.[0];
    assert.ok(link, `a reset link in:\n${mail}`);
    const address = link.replace(/&amp;/g, '&');
    secrets.push(new URL(address).searchParams.get('secret'));
    await driver.navigate(address);
    await driver.waitFor(screenIs('reset-password'));
    // Once read, the user and secret leave the address: nothing reporting the location has them.
    await driver.waitFor('return location.search === "" && location.href');
    user.password = 'analytical-engine';
    secrets.push(user.password);
    await driver.type('input[name=password]', user.password);
    await driver.type('input[name=confirm]', user.password);
    await driver.click('button[type=submit]');
    await driver.waitForText('[role=status]', 'Password reset successfully');
    await driver.navigate('orlavin://localhost/login');
    await signIn(driver, user.name, user.password);
    await driver.waitFor(screenIs('home'));
  });

  test('the session secret, passwords and the reset secret never reach the log file, even traced', async () => {
    const log = readFileSync(home.logFile, 'utf8');
    assert.match(log, /\[fetch\]/); // requests were logged…
    assert.match(log, /\[bridge\] \{"args":\{"identity":"[^"]+","password":"\[redacted\]"\},"cmd":"auth\.login"/); // …and traced…
    assert.doesNotMatch(log, /Bearer|sessionToken|authorization/i); // …without their secret
    assert.equal(secrets.length, 3);
    for (const secret of secrets) assert.ok(secret && !log.includes(secret), `${secret} is not in the log`);
  });

  test('deleting the account ends on sign-in and the account is gone', async () => {
    await openMenu(driver);
    await driver.click('[data-action=delete-account]');
    await driver.click('[data-action=confirm-delete]');
    assert.equal(await driver.waitFor(screenIs('login')), '/login');
    await signIn(driver, user.name, user.password);
    await driver.waitFor('const e = document.querySelector(".auth-error"); return e && e.textContent;');
  });
});

describe('without a reachable cloud', () => {
  test('password recovery still shows the sent message', async () => {
    const home = makeHome();
    const driver = await Driver.start(home, { args: ['--cloud', 'http://127.0.0.1:9'] });
    try {
      await driver.navigate('orlavin://localhost/forgot-password');
      await driver.waitFor(screenIs('forgot-password'));
      await driver.type('input[name=email]', 'nobody@example.org');
      await driver.click('button[type=submit]');
      await driver.waitForText('[role=status]', 'Check your email for the reset link.');
    } finally {
      await driver.quit();
      home.remove();
    }
  });
});

describe('offline start', () => {
  test('a signed-in user stays signed in when the cloud cannot be reached', async () => {
    const home = makeHome();
    const cloud = await Cloud.start(home);
    let driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    try {
      await driver.navigate('orlavin://localhost/register');
      await driver.waitFor(screenIs('register'));
      await driver.type('input[name=username]', 'offline-reader');
      await driver.type('input[name=email]', 'offline@example.org');
      await driver.type('input[name=password]', 'paper-books');
      await driver.type('input[name=confirm]', 'paper-books');
      await driver.click('button[type=submit]');
      await driver.waitFor(screenIs('home'));
      await driver.quit();
      await cloud.stop();

      driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
      assert.equal(await driver.waitFor(screenIs('home')), '/');
      await driver.waitForText('.user-menu__name', 'offline-reader');
    } finally {
      await driver.quit();
      await cloud.stop();
      home.remove();
    }
  });
});
