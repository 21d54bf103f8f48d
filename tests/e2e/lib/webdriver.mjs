// A small WebDriver client for driving the real Orlavin window through WebKitWebDriver.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const ROOT = resolve(new URL('../../..', import.meta.url).pathname);
export const APP = process.env.ORLAVIN_APP ?? join(ROOT, 'build', 'orlavin');

async function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
    server.on('error', rej);
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A throw-away set of XDG directories: everything the app writes lands here. */
export function makeHome() {
  const dir = mkdtempSync(join(tmpdir(), 'orlavin-e2e-'));
  const env = {
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_STATE_HOME: join(dir, 'state'),
    XDG_CACHE_HOME: join(dir, 'cache'),
  };
  return {
    dir,
    env,
    dataDir: join(env.XDG_DATA_HOME, 'com.orlavinread.desktop'),
    configDir: join(env.XDG_CONFIG_HOME, 'com.orlavinread.desktop'),
    logFile: join(env.XDG_STATE_HOME, 'com.orlavinread.desktop', 'logs', 'Orlavin.log'),
    writeSettings(values) {
      mkdirSync(this.dataDir, { recursive: true });
      writeFileSync(join(this.dataDir, 'settings.json'), JSON.stringify(values));
    },
    remove() {
      // The web process may still be flushing its caches for a moment after the app quits.
      try {
        rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      } catch {}
    },
  };
}

/** One request to the cloud service as a client would send it; the parsed reply, or a throw on a non-2xx status. */
export async function cloudCall(cloud, token, method, path, body) {
  const res = await fetch(cloud.origin + path, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

/** The reference cloud service on a free loopback port, with its own data and mail folders. */
export class Cloud {
  /**
   * `port` brings a stopped service back where the application knows it (same data too);
   * `updates` is a folder served under /desktop/ (update manifests and archives).
   */
  static async start(home, { port, updates } = {}) {
    port ??= await freePort();
    const exe = process.env.ORLAVIN_CLOUD ?? join(ROOT, 'build', 'orlavin-cloud');
    const data = join(home.dir, 'cloud');
    const mail = join(home.dir, 'mail');
    const extra = updates ? ['--updates', updates] : [];
    const proc = spawn(exe, ['--listen', `127.0.0.1:${port}`, '--data', data, '--mail-dir', mail, ...extra], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    proc.stdout.on('data', (d) => (output += d));
    proc.stderr.on('data', (d) => (output += d));
    const cloud = new Cloud(`http://127.0.0.1:${port}`, proc, mail, () => output);
    for (let i = 0; i < 200; i++) {
      try {
        await fetch(`${cloud.origin}/api/v1/auth/me`);
        return cloud;
      } catch {
        await sleep(50);
      }
    }
    throw new Error(`orlavin-cloud did not start:\n${output}`);
  }
  constructor(origin, proc, mailDir, output) {
    this.origin = origin;
    this.port = Number(new URL(origin).port);
    this.proc = proc;
    this.mailDir = mailDir;
    this.output = output;
  }
  async stop() {
    if (this.proc.exitCode !== null) return;
    this.proc.kill();
    await new Promise((r) => this.proc.once('exit', r));
  }
}

export class Driver {
  static async start(home, { args = [], env = {} } = {}) {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...process.env, ...home.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    proc.stdout.on('data', (d) => (output += d));
    proc.stderr.on('data', (d) => (output += d));
    const driver = new Driver(`http://127.0.0.1:${port}`, proc, () => output);
    for (let i = 0; i < 100; i++) {
      try {
        await driver.request('GET', '/status');
        break;
      } catch {
        await sleep(100);
      }
    }
    const session = await driver.request('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: APP, args: ['--automation', ...args] } },
      },
    });
    driver.session = session.sessionId;
    driver.capabilities = session.capabilities;
    return driver;
  }

  constructor(base, proc, output) {
    this.base = base;
    this.proc = proc;
    this.output = output;
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: body ? { 'Content-Type': 'application/json' } : undefined,
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error} ${json.value?.message}\n${this.output?.() ?? ''}`);
    return json.value;
  }

  s(path) {
    return `/session/${this.session}${path}`;
  }
  url() {
    return this.request('GET', this.s('/url'));
  }
  title() {
    return this.request('GET', this.s('/title'));
  }
  navigate(url) {
    return this.request('POST', this.s('/url'), { url });
  }
  execute(script, args = []) {
    return this.request('POST', this.s('/execute/sync'), { script, args });
  }
  executeAsync(script, args = []) {
    return this.request('POST', this.s('/execute/async'), { script, args });
  }
  /** Resizes the window and waits until the page has laid out and painted at the new size. */
  async resize(width, height) {
    await this.request('POST', this.s('/window/rect'), { width, height });
    await this.settle();
  }
  /** Waits until the window keeps its size over two frames and the page has painted. */
  async settle() {
    let last = '';
    for (let i = 0; i < 50; i++) {
      const size = await this.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(innerWidth + "x" + innerHeight)));');
      if (size === last) break;
      last = size;
      await sleep(100);
    }
  }
  async screenshot(file) {
    const png = await this.request('GET', this.s('/screenshot'));
    writeFileSync(file, Buffer.from(png, 'base64'));
  }
  async find(css) {
    const el = await this.request('POST', this.s('/element'), { using: 'css selector', value: css });
    return Object.values(el)[0];
  }
  async type(css, text, { clear = true } = {}) {
    const id = await this.find(css);
    if (clear) await this.request('POST', this.s(`/element/${id}/clear`), {});
    await this.request('POST', this.s(`/element/${id}/value`), { text });
  }
  async click(css) {
    const id = await this.find(css);
    await this.request('POST', this.s(`/element/${id}/click`), {});
  }
  /** Waits until the element matching `css` exists and its text (without soft hyphens) contains `text`. */
  waitForText(css, text, options) {
    return this.waitFor(
      `const el = document.querySelector(arguments[0]); const t = el?.textContent.replaceAll('\\u00ad', ''); return !!el && t.includes(arguments[1]) && t;`,
      { ...options, args: [css, text] },
    );
  }
  /** Creates an account `name` (mail name@example.org) through the registration screen and waits for the home screen. */
  async register(name, password = 'a-long-password-1') {
    await this.navigate('orlavin://localhost/register');
    await this.waitFor('return !!document.querySelector(\'[data-screen="register"]\')');
    await this.type('input[name=username]', name);
    await this.type('input[name=email]', `${name}@example.org`);
    await this.type('input[name=password]', password);
    await this.type('input[name=confirm]', password);
    await this.click('button[type=submit]');
    await this.waitFor('return !!document.querySelector(\'[data-screen="home"]\')');
  }
  /** Signs `user` ({username, password}) in through the sign-in screen and waits for the home screen. */
  async signIn(user) {
    await this.navigate('orlavin://localhost/login');
    await this.waitFor('return !!document.querySelector(\'[data-screen="login"]\')');
    await this.type('input[name=identity]', user.username);
    await this.type('input[name=password]', user.password);
    await this.click('button[type=submit]');
    await this.waitFor('return !!document.querySelector(\'[data-screen="home"]\')');
  }
  /** Calls a bridge command from the page; resolves with the wire reply {ok, result|error}. */
  invoke(cmd, args = {}) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.orlavin.postMessage({ cmd: arguments[0], args: arguments[1] })
         .then(done, (e) => done({ transportError: String(e) }));`,
      [cmd, args],
    );
  }
  async waitFor(predicateScript, { timeout = 15000, args = [] } = {}) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      last = await this.execute(predicateScript, args);
      if (last) return last;
      await sleep(100);
    }
    throw new Error(`timed out waiting for: ${predicateScript} (last: ${JSON.stringify(last)})`);
  }
  async quit() {
    try {
      await this.request('DELETE', this.s(''));
    } catch {}
    this.proc.kill();
    await new Promise((r) => this.proc.once('exit', r));
  }
}
