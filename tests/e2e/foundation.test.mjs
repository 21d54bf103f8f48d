// The real window under Xvfb, driven by WebKitWebDriver: start-up, routing, the bridge.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, makeHome } from './lib/webdriver.mjs';

const onScreen = (screen) => `return !!document.querySelector('[data-screen="${screen}"]') && location.pathname;`;

describe('a signed-out start', () => {
  let home;
  let driver;
  before(async () => {
    home = makeHome();
    driver = await Driver.start(home);
  });
  after(async () => {
    await driver?.quit();
    home?.remove();
  });

  test('loads the interface from the application scheme and lands on sign-in', async () => {
    assert.equal(await driver.waitFor(onScreen('login')), '/login');
    assert.match(await driver.url(), /^orlavin:\/\/localhost\/login$/);
    assert.equal(await driver.title(), 'Orlavin — Read books in any language');
    const page = await driver.execute(`return {
      lang: document.documentElement.lang,
      theme: document.documentElement.dataset.theme,
      viewport: document.querySelector('meta[name=viewport]').content,
      themeColor: document.querySelector('meta[name=theme-color]').content,
      roots: document.querySelectorAll('#root').length,
      secure: window.isSecureContext,
    }`);
    assert.deepEqual(page, {
      lang: 'en',
      theme: 'light',
      viewport: 'width=device-width, initial-scale=1.0, viewport-fit=cover',
      themeColor: '#faf9f6',
      roots: 1,
      secure: true,
    });
  });

  test('a deep path is answered with the entry page and routed, keeping the requested location', async () => {
    await driver.navigate('orlavin://localhost/read/abc?page=3');
    assert.equal(await driver.waitFor(onScreen('login')), '/login');
    const from = await driver.execute('return history.state && history.state.usr && history.state.usr.from');
    assert.equal(from.pathname, '/read/abc');
    assert.equal(from.search, '?page=3');
  });

  test('assets carry their content type; a missing asset is not the entry page', async () => {
    const types = await driver.executeAsync(`const done = arguments[0];
      const script = document.querySelector('script[type=module]').src;
      Promise.all([fetch(script), fetch('/favicon.png'), fetch('/settings/')])
        .then((rs) => done(rs.map((r) => r.headers.get('content-type'))), (e) => done(String(e)));`);
    assert.deepEqual(types, ['text/javascript; charset=utf-8', 'image/png', 'text/html; charset=utf-8']);
  });

  test('the bridge refuses a command outside its catalogue, naming it', async () => {
    const reply = await driver.invoke('fs.readFile', { path: '/etc/passwd' });
    assert.equal(reply.ok, false);
    assert.match(reply.error.message, /"fs\.readFile" is not allowed/);
    assert.equal(reply.error.code, 'invalid-argument');
    const info = await driver.invoke('app.info');
    assert.deepEqual(info, { ok: true, result: { name: 'Orlavin', version: '0.2.1', identifier: 'com.orlavinread.desktop' } });
    // The automation session names the application and its version as the application does.
    assert.equal(driver.capabilities.browserName, info.result.name);
    assert.equal(driver.capabilities.browserVersion, info.result.version);
  });

  test('interface log records of level info and above reach the log file; debug ones do not', async () => {
    const marker = `e2e-${Date.now()}`;
    assert.equal((await driver.invoke('log', { level: 'debug', message: `${marker} hidden` })).ok, true);
    assert.equal((await driver.invoke('log', { level: 'warn', message: `${marker} shown` })).ok, true);
    const text = readFileSync(home.logFile, 'utf8');
    assert.match(text, new RegExp(`^\\[\\d{4}-\\d\\d-\\d\\d\\]\\[\\d\\d:\\d\\d:\\d\\d\\]\\[webview\\]\\[WARN\\] ${marker} shown$`, 'm'));
    assert.doesNotMatch(text, new RegExp(`${marker} hidden`));
  });
});

describe('stored values at start-up', () => {
  // In the automatic mode the clock decides, whatever theme was chosen by hand before.
  const hour = new Date().getHours();
  const scheduled = hour >= 6 && hour < 18 ? 'light' : 'dark';
  for (const [stored, mode, expected] of [
    ['dark', 'manual', 'dark'],
    ['kanagawa', null, 'kanagawa'],
    ['sepia', null, 'light'],
    [scheduled === 'light' ? 'dark' : 'light', 'auto', scheduled],
  ]) {
    test(`a stored theme "${stored}" in mode ${mode} starts the interface with "${expected}"`, async () => {
      const home = makeHome();
      home.writeSettings({ 'orlavin-theme': stored, ...(mode ? { 'orlavin-theme-mode': mode } : {}), 'orlavin-ui-locale': 'xx' });
      const driver = await Driver.start(home);
      try {
        await driver.waitFor(onScreen('login'));
        assert.equal(await driver.execute('return document.documentElement.dataset.theme'), expected);
        // An unknown stored language leaves the interface in English.
        assert.equal(await driver.title(), 'Orlavin — Read books in any language');
      } finally {
        await driver.quit();
        home.remove();
      }
    });
  }
});

describe('window state', () => {
  test('a first run opens at 1600 × 1000, centred, and cannot shrink below 1000 × 700', async () => {
    const home = makeHome();
    const driver = await Driver.start(home);
    try {
      await driver.waitFor(onScreen('login'));
      const rect = await driver.request('GET', driver.s('/window/rect'));
      assert.equal(rect.width, 1600);
      assert.equal(rect.height, 1000);
      const screen = await driver.execute('return [screen.width, screen.height]');
      assert.ok(Math.abs(rect.x - (screen[0] - 1600) / 2) <= 1, `x ${rect.x} on a ${screen[0]} screen`);
      assert.ok(Math.abs(rect.y - (screen[1] - 1000) / 2) <= 1, `y ${rect.y} on a ${screen[1]} screen`);
      await driver.request('POST', driver.s('/window/rect'), { width: 640, height: 480 });
      const small = await driver.request('GET', driver.s('/window/rect'));
      assert.ok(small.width >= 1000 && small.height >= 700, JSON.stringify(small));
    } finally {
      await driver.quit();
      home.remove();
    }
  });

  test('is written when the window closes and restored on the next start', async () => {
    const home = makeHome();
    try {
      let driver = await Driver.start(home);
      await driver.waitFor(onScreen('login'));
      await driver.request('POST', driver.s('/window/rect'), { width: 1200, height: 800 });
      await driver.waitFor('return window.outerWidth === 1200 || window.innerWidth === 1200');
      await driver.quit();
      const file = join(home.configDir, '.window-state.json');
      assert.ok(existsSync(file), 'the window state file exists after the app closed');
      const saved = JSON.parse(readFileSync(file, 'utf8')).main;
      assert.equal(saved.width, 1200);
      assert.equal(saved.height, 800);

      driver = await Driver.start(home);
      await driver.waitFor(onScreen('login'));
      const rect = await driver.request('GET', driver.s('/window/rect'));
      await driver.quit();
      assert.equal(rect.width, 1200);
      assert.equal(rect.height, 800);
    } finally {
      home.remove();
    }
  });
});
