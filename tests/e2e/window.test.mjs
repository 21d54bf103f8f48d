// The window shows only the application's own pages, and one process serves a profile: the real
// window under Xvfb. The desktop's browser and mail client are stood in for by a script
// registered as their handler in the test's own XDG folders; it writes each address it is
// handed to a file.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { APP, Driver, makeHome } from './lib/webdriver.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const onScreen = (screen) => `return !!document.querySelector('[data-screen="${screen}"]') && location.pathname;`;

/** Registers a stand-in for the desktop's browser and mail client; returns the file it writes. */
function fakeDesktopHandlers(home) {
  const opened = join(home.dir, 'opened.txt');
  const script = join(home.dir, 'fake-browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  const apps = join(home.env.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  const schemes = ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    join(apps, 'orlavin-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\nMimeType=${schemes.join(';')};\n`,
  );
  mkdirSync(home.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${schemes.map((s) => `${s}=orlavin-test-browser.desktop`).join('\n')}\n`,
  );
  return () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
}

/** Runs a second `orlavin` for the same profile; resolves with its exit status. */
function secondProcess(home, args) {
  return new Promise((resolve, reject) => {
    const proc = spawn(APP, args, { env: { ...process.env, ...home.env }, stdio: 'ignore' });
    const timer = setTimeout(() => {
      proc.kill();
      reject(new Error('the second process did not exit'));
    }, 20000);
    proc.on('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

describe('only our own pages run in the window', () => {
  let home;
  let driver;
  let opened;
  const log = () => readFileSync(home.logFile, 'utf8');

  before(async () => {
    home = makeHome();
    opened = fakeDesktopHandlers(home);
    driver = await Driver.start(home);
    await driver.waitFor(onScreen('login'));
  });
  after(async () => {
    await driver?.quit();
    home?.remove();
  });

  test('a web or mail link the user follows opens on the desktop and the window stays on our page', async () => {
    await driver.execute(`for (const [id, href, top] of [['web', 'https://example.org/book?id=7', 0], ['mail', 'mailto:help@example.org', 100]]) {
        const a = document.createElement('a'); a.id = id; a.href = href; a.textContent = id;
        a.style = 'position:fixed;left:0;z-index:2147483647;padding:20px;background:#fff;top:' + top + 'px';
        document.body.append(a);
      }`);
    await driver.click('#web');
    for (let i = 0; i < 100 && opened().length < 1; i++) await sleep(100);
    await driver.click('#mail');
    for (let i = 0; i < 100 && opened().length < 2; i++) await sleep(100);
    assert.deepEqual(opened(), ['https://example.org/book?id=7', 'mailto:help@example.org']);
    assert.equal(await driver.url(), 'orlavin://localhost/login');
    // The log names where a link went, without its query.
    assert.match(log(), /\[host\] opened https:\/\/example\.org\/book outside the window/);
    assert.doesNotMatch(log(), /id=7/);
  });

  test('no other address loads in the window and no second window opens', async () => {
    const marker = `foreign-${Date.now()}`;
    const page = `data:text/html,<script>window.webkit.messageHandlers.orlavin.postMessage({cmd:'log',args:{level:'warn',message:'${marker}'}})</script>`;
    for (const address of [
      page,
      'file:///etc/passwd',
      'orlavin://localhost:@attacker.example/',
      'orlavin://elsewhere/',
      'javascript:document.title="taken"',
    ]) {
      await driver.execute('location.href = arguments[0]', [address]);
      await sleep(500);
      assert.equal(await driver.url(), 'orlavin://localhost/login', address);
    }
    await driver.execute('window.open("orlavin://localhost/register"); window.open(arguments[0])', [page]);
    await sleep(500);
    assert.equal((await driver.request('GET', driver.s('/window/handles'))).length, 1);
    // The refusals are logged without what the addresses carry.
    assert.match(log(), /\[host\] refused to show data:…/);
    assert.match(log(), /\[host\] refused to show orlavin:\/\/elsewhere\//);
    assert.doesNotMatch(log(), new RegExp(marker));
    assert.notEqual(await driver.title(), 'taken');
  });

  test('frames are refused, so no page of another origin reaches the bridge', async () => {
    const marker = `framed-${Date.now()}`;
    const post = `window.webkit.messageHandlers.orlavin.postMessage({cmd:'log',args:{level:'warn',message:'${marker}'}})`;
    const violations = await driver.executeAsync(
      `const done = arguments[arguments.length - 1];
       const seen = [];
       document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective));
       for (const src of ['data:text/html,<script>' + arguments[0] + '</script>', 'orlavin://localhost/favicon.png']) {
         const frame = document.createElement('iframe'); frame.src = src; document.body.append(frame);
       }
       setTimeout(() => done(seen), 1000);`,
      [post],
    );
    assert.ok(violations.length >= 2 && violations.every((d) => /^(frame|child)-src/.test(d)), JSON.stringify(violations));
    await sleep(500);
    assert.doesNotMatch(log(), new RegExp(marker));
    // Our own page still has the bridge.
    assert.equal((await driver.invoke('app.info')).ok, true);
  });

  test('our pages carry their security policy and a final content type', async () => {
    const headers = await driver.executeAsync(`const done = arguments[0];
      fetch('/').then((r) => done([r.headers.get('content-security-policy'), r.headers.get('x-content-type-options')]), (e) => done(String(e)));`);
    assert.match(headers[0], /default-src 'self'/);
    assert.match(headers[0], /frame-src 'none'/);
    assert.match(headers[0], /object-src 'none'/);
    assert.match(headers[0], /base-uri 'none'/);
    assert.equal(headers[1], 'nosniff');
    // An inline script is not run.
    const ran = await driver.executeAsync(`const done = arguments[0];
      window.__inline = false;
      const s = document.createElement('script'); s.textContent = 'window.__inline = true'; document.body.append(s);
      setTimeout(() => done(window.__inline), 200);`);
    assert.equal(ran, false);
  });
});

describe('one process per profile', () => {
  let home;
  let driver;

  before(async () => {
    home = makeHome();
    driver = await Driver.start(home);
    await driver.waitFor(onScreen('login'));
  });
  after(async () => {
    await driver?.quit();
    home?.remove();
  });

  test('a second orlavin hands its link to the running window and exits', async () => {
    assert.equal(await secondProcess(home, ['orlavin://localhost/forgot-password']), 0);
    assert.equal(await driver.waitFor(onScreen('forgot-password')), '/forgot-password');
    // Without a link it only brings the window forward.
    assert.equal(await secondProcess(home, []), 0);
    await sleep(500);
    assert.equal(await driver.url(), 'orlavin://localhost/forgot-password');
    // An address that is not one of our pages is refused on the command line.
    assert.equal(await secondProcess(home, ['orlavin://elsewhere/x']), 2);
    const log = readFileSync(home.logFile, 'utf8');
    assert.match(log, /\[host\] opening orlavin:\/\/localhost\/forgot-password/);
    assert.equal((log.match(/\[core\] started/g) ?? []).length, 1);
  });
});
