#!/usr/bin/env node
// Takes a picture of every screen of the real window, per interface language and window size,
// against a throw-away reference cloud, so the screens can be looked at side by side.
//   xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- bash scripts/with-keyring.sh \
//     node scripts/screenshot-tour.mjs OUT_DIR [locale...]        (default: en ja zh zh-HK ko)
// ORLAVIN_TOUR_THEME=dark takes them in the dark theme; ORLAVIN_APP names another build.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { Cloud, Driver, ROOT, makeHome } from '../tests/e2e/lib/webdriver.mjs';

const [outArg, ...localeArgs] = process.argv.slice(2);
if (!outArg) {
  console.error('usage: screenshot-tour.mjs OUT_DIR [locale...]');
  process.exit(2);
}
const OUT = resolve(outArg);
const LOCALES = localeArgs.length ? localeArgs : ['en', 'ja', 'zh', 'zh-HK', 'ko'];
const SIZES = [
  [1600, 1000],
  [1000, 700],
];
const THEME = process.env.ORLAVIN_TOUR_THEME ?? 'light';
const CORPUS = join(ROOT, '..', 'shared', 'corpus');
const BOOK = join(CORPUS, 'en-alice-gutenberg.txt');
const screenIs = (screen) => `return !!document.querySelector('[data-screen="${screen}"]')`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function tour(locale) {
  const home = makeHome();
  execFileSync(join(ROOT, 'build', 'orlavin-cloud'), ['seed-catalog', CORPUS, '--data', join(home.dir, 'cloud')], { stdio: 'ignore' });
  const cloud = await Cloud.start(home);
  home.writeSettings({ 'orlavin-ui-locale': locale, 'orlavin-theme': THEME, 'orlavin-theme-mode': 'manual' });
  const driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
  const shots = [];
  const shoot = async (name, [w, h]) => {
    // Fonts and images settle, and the window has drawn at its new size.
    await driver.executeAsync('const done = arguments[0]; document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())))');
    await sleep(500);
    const file = join(OUT, `${name}-${locale}-${w}x${h}.png`);
    await driver.screenshot(file);
    shots.push(file);
  };
  const visit = async (path, screen) => {
    await driver.navigate(`orlavin://localhost${path}`);
    await driver.waitFor(screenIs(screen));
  };
  try {
    for (const size of SIZES) {
      await driver.request('POST', driver.s('/window/rect'), { width: size[0], height: size[1] });
      await visit('/login', 'login');
      await shoot('login', size);
      await visit('/register', 'register');
      await shoot('register', size);
      await visit('/forgot-password', 'forgot-password');
      await shoot('forgot-password', size);
      await visit('/reset-password?token=tour', 'reset-password');
      await shoot('reset-password', size);
    }
    await driver.register(`tour${Date.now() % 100000}`);
    const out = execFileSync(join(ROOT, 'build', 'orlavin-tool'), ['import', BOOK, '--cloud', cloud.origin], {
      env: { ...process.env, ...home.env },
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const { bookId } = JSON.parse(out.trim().split('\n').pop());
    for (const size of SIZES) {
      await driver.request('POST', driver.s('/window/rect'), { width: size[0], height: size[1] });
      await visit('/?tab=discover', 'home');
      await sleep(1500); // the catalogue's covers
      await shoot('discover', size);
      await visit('/?tab=shelf', 'home');
      await driver.waitFor('return !!document.querySelector("[data-testid=book-card]")');
      await shoot('shelf', size);
      await driver.click('.user-menu__button');
      await shoot('user-menu', size);
      await driver.click('.user-menu__button');
      await driver.click('[data-testid=ai-settings-open]');
      await driver.waitFor('return !!document.querySelector(".ai-dialog .ai-settings__save")');
      await driver.click('.ai-settings__toggle button:first-child');
      await driver.click('.ai-settings__help-toggle');
      await shoot('ai-settings', size);
      for (const section of ['account', 'reading', 'ai', 'language', 'updater']) {
        await visit(`/settings#${section}`, 'settings');
        await driver.waitFor(`return document.querySelector(".settings-main")?.dataset.activeSection === "${section}" && !document.querySelector("[aria-busy=true]")`);
        await shoot(`settings-${section}`, size);
      }
      await visit(`/books/${encodeURIComponent(bookId)}/settings`, 'book-settings');
      await driver.waitFor('return !!document.querySelector("[data-testid=font-size-range], [data-testid=book-reading-failed]")');
      await shoot('book-settings', size);
      await driver.navigate(`orlavin://localhost/read/${encodeURIComponent(bookId)}`);
      await driver.waitFor(
        'return !document.querySelector(".reader-skeleton") && [...document.querySelectorAll(".reader-content p")].some((p) => p.textContent.trim().length > 20)',
        { timeout: 60000 },
      );
      await shoot('reader', size);
    }
  } finally {
    await driver.quit();
    await cloud.stop();
    home.remove();
  }
  return shots;
}

mkdirSync(OUT, { recursive: true });
for (const locale of LOCALES) {
  const shots = await tour(locale);
  console.log(`${locale}: ${shots.length} screenshots in ${OUT}`);
}
