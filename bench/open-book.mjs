#!/usr/bin/env node
// What a user waits for when opening a book never opened before, in the real window under
// Xvfb: from the navigation to "/read/«id»" (a full load of the interface, as a link or a
// restart does) to the first page drawn and to every page known; then the same books, new
// copies, opened from the shelf without a reload. Figures come from the reader's own log
// lines ("[reader] first page drawn", "[reader] all pages known").
//
//   NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- \
//     bash scripts/with-keyring.sh node bench/open-book.mjs [runs]
//
// Each run starts from an empty profile and a fresh cloud, so no book has a stored layout.
// Books: ORLAVIN_CORPUS_DIR (default ../shared/corpus) — an English long text (Moby-Dick),
// a German text of about 800,000 characters (German corpus texts joined) and the first
// 150,000 characters of a Japanese novel (laid out by the page-render probe).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Cloud, Driver, ROOT, cloudCall, makeHome } from '../tests/e2e/lib/webdriver.mjs';

const CORPUS = process.env.ORLAVIN_CORPUS_DIR ?? join(ROOT, '..', 'shared', 'corpus');
const runs = Number(process.argv[2] ?? 2);
const read = (name) => readFileSync(join(CORPUS, name), 'utf8').replace(/^\uFEFF/, '');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function corpusBooks() {
  const german = [read('de-faust1-gutenberg.txt'), read('de-alice-gutenberg.txt')];
  let de = '';
  for (let i = 0; de.length < 800_000; i++) de += german[i % german.length] + '\n\n';
  const books = [
    { name: 'en Moby-Dick', language: 'en', text: read('en-moby-dick-gutenberg.txt') },
    { name: 'de joined texts', language: 'de', text: de.slice(0, 800_000) },
    { name: 'ja 150k chars', language: 'ja', text: [...read('ja-wagahaiwa-nekodearu-aozora.txt')].slice(0, 150_000).join('') },
  ];
  // ORLAVIN_BENCH_BOOKS=en,de picks books by language.
  const only = process.env.ORLAVIN_BENCH_BOOKS?.split(',');
  return only ? books.filter((b) => only.includes(b.language)) : books;
}

const show = (x) =>
  console.log(`  ${x.book.padEnd(16)} ${x.how.padEnd(10)} first page ${String(x.drawn ?? '—').padStart(6)} ms, every page known ${String(x.known ?? '—').padStart(6)} ms (${x.pages ?? '?'} pages)`);

/** The reader's opening log lines for `bookId` once both are written (null on a time-out). */
async function openingTimes(logFile, bookId, timeoutMs = 120_000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    let log = '';
    try {
      log = readFileSync(logFile, 'utf8');
    } catch {}
    const line = (label) => {
      for (const m of log.matchAll(new RegExp(`\\[reader\\] ${label} \\{.*?\\} \\| (\\[.*\\])`, 'g'))) {
        const record = JSON.parse(m[1])[0];
        if (record.bookId === bookId) return record;
      }
      return null;
    };
    const drawn = line('first page drawn');
    const known = line('all pages known');
    if (drawn && known) return { drawn, known };
    await sleep(100);
  }
  return null;
}

/** Proportional set size of the app's process tree, MiB per process name. */
function treeMemory(rootPid) {
  const children = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
    } catch {
      return [];
    }
  };
  const out = {};
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    stack.push(...children(pid));
    try {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      const pss = Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
      out[name] = (out[name] ?? 0) + pss / 1024;
    } catch {}
  }
  return out;
}

function appPid(driverPid) {
  // WebKitWebDriver starts the app; the app starts the web and network processes.
  const stack = [driverPid];
  while (stack.length) {
    const pid = stack.pop();
    try {
      if (readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'orlavin') return pid;
      stack.push(...readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number));
    } catch {}
  }
  return null;
}

const fmtMem = (m) => {
  const total = Object.values(m).reduce((a, b) => a + b, 0);
  return `${total.toFixed(0)} MiB (${Object.entries(m).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ')})`;
};

async function oneRun(run) {
  const home = makeHome();
  const cloud = await Cloud.start(home);
  let driver;
  const results = [];
  try {
    const user = { username: `open${run}${Date.now() % 100000}`, email: `open${run}${Date.now()}@example.org`, password: 'call-me-ishmael' };
    const { sessionToken: token } = await cloudCall(cloud, null, 'POST', '/api/v1/auth/register', user);
    const books = corpusBooks();
    for (const book of books) {
      const add = async (title, text) =>
        (await cloudCall(cloud, token, 'POST', '/api/v1/users/me/books', { title, author: 'bench', language: book.language, text })).book.id;
      book.id = await add(book.name, book.text);
      // A second copy with other content (its own layout) to open from the shelf.
      book.shelfId = await add(`${book.name} (shelf)`, `${book.name}.\n\n${book.text}`);
    }
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.signIn(user);
    const pid = appPid(driver.proc.pid);
    await sleep(1500);
    console.log(`  load at start: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
    const shelfMemory = pid ? treeMemory(pid) : {};

    for (const book of books) {
      await driver.navigate(`orlavin://localhost/read/${book.id}`);
      const t = await openingTimes(home.logFile, book.id);
      results.push({ book: book.name, how: 'navigation', drawn: t?.drawn.atMs, known: t?.known.atMs, pages: t?.known.totalPages });
      show(results[results.length - 1]);
    }
    await sleep(1000);
    const bookMemory = pid ? treeMemory(pid) : {};

    for (const book of books) {
      await driver.navigate('orlavin://localhost/');
      await driver.waitFor(`return !!document.querySelector('[data-book-id="${book.shelfId}"] a.lib-card__link')`, { timeout: 30000 });
      await sleep(300);
      const clickAt = await driver.execute(
        `const a = document.querySelector('[data-book-id="' + arguments[0] + '"] a.lib-card__link');
         const at = performance.now(); a.click(); return at;`,
        [book.shelfId],
      );
      const t = await openingTimes(home.logFile, book.shelfId);
      results.push({
        book: book.name,
        how: 'shelf',
        drawn: t ? Math.round(t.drawn.atMs - clickAt) : undefined,
        known: t ? Math.round(t.known.atMs - clickAt) : undefined,
        pages: t?.known.totalPages,
      });
      show(results[results.length - 1]);
    }
    return { results, shelfMemory, bookMemory };
  } finally {
    await driver?.quit();
    await cloud.stop();
    if (process.env.ORLAVIN_BENCH_KEEP_LOG) console.log(`  log: ${home.logFile}`);
    else home.remove();
  }
}

const all = [];
for (let run = 1; run <= runs; run++) {
  console.log(`run ${run}:`);
  const r = await oneRun(run);
  console.log(`  memory (Pss) at the shelf: ${fmtMem(r.shelfMemory)}`);
  console.log(`  memory (Pss) with the books opened: ${fmtMem(r.bookMemory)}`);
  all.push(r);
}
console.log(`load: ${readFileSync('/proc/loadavg', 'utf8').trim()}`);
