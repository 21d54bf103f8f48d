// Import and the bookshelf end to end: the real window under Xvfb against the reference cloud
// service with its catalogue seeded from the corpus. The native file chooser cannot be clicked
// under Xvfb: in automation mode the host takes the path written in
// ORLAVIN_AUTOMATION_CHOOSER_FILE as the user's choice.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { crc32 } from 'node:zlib';
import { Cloud, Driver, ROOT, makeHome } from './lib/webdriver.mjs';

const CORPUS = join(ROOT, '..', 'shared', 'corpus');
const SHOTS = join(ROOT, 'docs', 'screenshots');
const CLOUD_EXE = process.env.ORLAVIN_CLOUD ?? join(ROOT, 'build', 'orlavin-cloud');
const screenIs = (screen) => `return !!document.querySelector('[data-screen="${screen}"]') && location.pathname;`;
const ENTER = '\uE007';
const TAB = '\uE004';
const SELECT_ALL = '\uE009a\uE009';
const BACKSPACE = '\uE003';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const readerShowsText =
  'return !document.querySelector(".reader-skeleton") && [...document.querySelectorAll(".reader-content p")].some((p) => p.textContent.trim().length > 20);';

// A zip archive with its entries stored (not compressed): enough for a small EPUB.
function storedZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const fileName = Buffer.from(name);
    const data = Buffer.from(text);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x21, 12); // 1980-01-01
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(fileName.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x21, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(fileName.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, fileName, data);
    centrals.push(central, fileName);
    offset += local.length + fileName.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// A one-chapter EPUB whose package names the ISBN `isbn`.
function epubWithIsbn(title, isbn) {
  return storedZip([
    ['mimetype', 'application/epub+zip'],
    [
      'META-INF/container.xml',
      '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">' +
        '<rootfiles><rootfile full-path="OPS/package.opf" media-type="application/oebps-package+xml"/></rootfiles></container>',
    ],
    [
      'OPS/package.opf',
      '<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="q">' +
        `<metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf"><dc:title>${title}</dc:title>` +
        `<dc:language>en</dc:language><dc:identifier id="q" opf:scheme="ISBN">${isbn}</dc:identifier></metadata>` +
        '<manifest><item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/>' +
        '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/></manifest><spine toc="ncx"><itemref idref="c1"/></spine></package>',
    ],
    [
      'OPS/c1.xhtml',
      '<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>One</title></head>' +
        `<body>${'<p>The second copy of a book that is already on the shelf, under the same ISBN.</p>'.repeat(6)}</body></html>`,
    ],
    [
      'OPS/toc.ncx',
      '<?xml version="1.0" encoding="UTF-8"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1">' +
        '<head><meta name="dtb:uid" content="q"/></head><docTitle><text>One</text></docTitle>' +
        '<navMap><navPoint id="n1" playOrder="1"><navLabel><text>One</text></navLabel><content src="c1.xhtml"/></navPoint></navMap></ncx>',
    ],
  ]);
}

describe('import and the bookshelf', () => {
  let home;
  let cloud;
  let driver;
  let chooser;
  const figures = [];
  const choose = (file) => writeFileSync(chooser, file ? `${file}\n` : '');
  const cards = () => driver.execute('return [...document.querySelectorAll("[data-testid=book-title]")].map((e) => e.textContent)');
  const cardCount = () => driver.execute('return document.querySelectorAll("[data-testid=book-card]").length');
  const openShelf = async () => {
    await driver.navigate('orlavin://localhost/?tab=shelf');
    await driver.waitFor('return !!document.querySelector("[data-testid=shelf], [data-testid=shelf-empty]")');
  };
  // Opens the dialog and picks `file` through the chooser; the dialog shows its name.
  const pick = async (file) => {
    choose(file);
    if (!(await driver.execute('return !!document.querySelector("[data-testid=upload-modal]")'))) {
      await driver.click('[data-testid=upload-open]');
    }
    await driver.click('[data-testid=upload-dropzone]');
    await driver.waitForText('[data-testid=upload-file-name]', file.split('/').pop());
  };

  before(async () => {
    home = makeHome();
    execFileSync(CLOUD_EXE, ['seed-catalog', CORPUS, '--data', join(home.dir, 'cloud')], { stdio: 'ignore' });
    cloud = await Cloud.start(home);
    chooser = join(home.dir, 'chooser.txt');
    choose(null);
    home.env.ORLAVIN_AUTOMATION_CHOOSER_FILE = chooser;
    // The paper cards of the named themes rename in place.
    home.writeSettings({ 'orlavin-theme': 'washi' });
    driver = await Driver.start(home, { args: ['--cloud', cloud.origin] });
    await driver.request('POST', driver.s('/window/rect'), { width: 1600, height: 1000 });
    await driver.register(`reader${Date.now() % 100000}`);
  });
  after(async () => {
    for (const line of figures) console.log(`# figure: ${line}`);
    await driver?.quit();
    await cloud?.stop();
    home?.remove();
  });

  test('a new account sees the empty shelf', async () => {
    await driver.waitForText('[data-testid=shelf-empty]', 'Your shelf is empty');
  });

  test('a text file of spaces is refused by the dialog before any pipeline runs', async () => {
    const blank = join(home.dir, 'blank.txt');
    writeFileSync(blank, '   \n\t  \n');
    await pick(blank);
    await driver.click('[data-testid=upload-start]');
    await driver.waitForText('[data-testid=upload-error]', 'File is empty or contains only whitespace');
    assert.doesNotMatch(readFileSync(home.logFile, 'utf8'), /"method":"POST","status"[^\n]*users\/me\/books/);
    // The dialog stays open with the file, ready for another choice.
    assert.equal(await driver.execute('return !!document.querySelector("[data-testid=upload-start]:not([disabled])")'), true);
  });

  test('a file of a type the dialog does not take shows why and keeps the earlier choice', async () => {
    const image = join(home.dir, 'cover.png');
    writeFileSync(image, 'not a book');
    choose(image);
    await driver.click('[data-testid=upload-dropzone]');
    await driver.waitForText('[data-testid=upload-error]', 'Unsupported file type');
    assert.equal(await driver.execute('return document.querySelector("[data-testid=upload-file-name]")?.textContent'), 'blank.txt');
  });

  test('a corpus book chosen through the dialog shows its progress, lands on the shelf and opens', async () => {
    // Keep every progress event the page receives and every percentage the dialog shows.
    await driver.execute(`window.__progress = []; window.__shown = [];
      const original = window.__orlavinEvent;
      window.__orlavinEvent = (m) => { if (m.event === 'import.progress') window.__progress.push(m.data.progress); original(m); };
      new MutationObserver(() => {
        const p = document.querySelector('[data-testid=upload-percent]')?.textContent.trim();
        if (p && window.__shown.at(-1) !== p) window.__shown.push(p);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await pick(join(CORPUS, 'en-alice-gutenberg.txt'));
    assert.equal(await driver.execute('return !!document.querySelector("[data-testid=upload-error]")'), false);
    await driver.click('[data-testid=upload-start]');
    await driver.waitFor('return !document.querySelector("[data-testid=upload-modal]")', { timeout: 60000 });
    assert.deepEqual(await driver.execute('return window.__progress'), [5, 30, 60, 90, 100]);
    const shown = await driver.execute('return window.__shown');
    assert.ok(shown.length > 0 && shown.every((p) => /^\d+%$/.test(p)), `the dialog showed its progress: ${shown}`);
    await driver.waitForText('[data-testid=book-title]', 'en alice gutenberg');
    assert.equal(await driver.execute('return document.querySelector(".lib-ribbon").textContent'), 'CLOUD');
    await driver.click('[data-testid=book-card] [data-testid=book-cover]');
    const path = await driver.waitFor(screenIs('read'));
    assert.match(path, /^\/read\/.+/);
    await driver.waitFor(readerShowsText, { timeout: 60000 });
    assert.match(await driver.execute('return document.querySelector(".reader-content").textContent'), /Alice/);
  });

  test('renaming to spaces keeps the old title and sends nothing', async () => {
    await openShelf();
    await driver.waitForText('[data-testid=book-title]', 'en alice gutenberg');
    // Only what the rename sends counts: the reader of the test before saves its position.
    const logBefore = readFileSync(home.logFile, 'utf8').length;
    await driver.click('[data-testid=book-title]');
    await driver.type('[data-testid=book-title-input]', `${SELECT_ALL}${BACKSPACE}   ${ENTER}`, { clear: false });
    await driver.waitFor('return !document.querySelector("[data-testid=book-title-input]")');
    assert.deepEqual(await cards(), ['en alice gutenberg']);
    assert.doesNotMatch(readFileSync(home.logFile, 'utf8').slice(logBefore), /"method":"PUT"/);
    await driver.click('[data-testid=book-title]');
    await driver.type('[data-testid=book-title-input]', `${SELECT_ALL}${BACKSPACE}Alice in Wonderland${ENTER}`, { clear: false });
    await driver.waitForText('[data-testid=book-title]', 'Alice in Wonderland');
    // The new title is the cloud's, not only the card's.
    await openShelf();
    await driver.waitForText('[data-testid=book-title]', 'Alice in Wonderland');
  });

  test('an ISBN with a wrong check digit is marked, refused with a toast and not saved; a valid one is kept', async () => {
    const id = await driver.execute('return document.querySelector("[data-testid=book-card]").dataset.bookId');
    await driver.navigate(`orlavin://localhost/books/${id}/settings`);
    await driver.waitFor('return !!document.querySelector("[data-testid=field-isbn]")');
    await driver.type('[data-testid=field-isbn]', '0306406153');
    await driver.waitFor('return document.querySelector("[data-testid=field-isbn]").getAttribute("aria-invalid") === "true"');
    await driver.type('[data-testid=field-isbn]', TAB, { clear: false });
    await driver.waitForText('.error-toast', 'Invalid ISBN');
    await driver.navigate(`orlavin://localhost/books/${id}/settings`);
    await driver.waitFor('return document.querySelector("[data-testid=field-isbn]")?.value === ""');

    await driver.type('[data-testid=field-isbn]', '0-306-40615-2');
    await driver.waitFor('return document.querySelector("[data-testid=field-isbn]").getAttribute("aria-invalid") === "false"');
    await driver.type('[data-testid=field-isbn]', ENTER, { clear: false });
    // Saved, then the details are loaded again from the cloud.
    await driver.waitFor('return document.querySelector("[data-testid=field-isbn]").value === "9780306406157"');
    await driver.navigate(`orlavin://localhost/books/${id}/settings`);
    await driver.waitFor('return document.querySelector("[data-testid=field-isbn]")?.value === "9780306406157"');
  });

  test('the settings page keeps a reading override for this book only until it is reset', async () => {
    const id = await driver.execute('return location.pathname.split("/")[2]');
    await driver.waitFor('return !!document.querySelector("[data-testid=book-reading] [data-action=add-font-override]")');
    await driver.click('[data-testid=book-reading] [data-action=add-font-override]');
    await driver.waitFor('return !!document.querySelector("[data-testid=book-reading] .font-row .font-menu__trigger")');
    await sleep(1000); // the book's preferences are saved after a short pause
    await driver.navigate(`orlavin://localhost/books/${id}/settings`);
    await driver.waitFor('return document.querySelector("[data-testid=book-reading] .font-menu__trigger")?.textContent === "EB Garamond"');
    await driver.click('[data-testid=book-reading-reset]');
    await driver.waitFor('return !document.querySelector("[data-testid=book-reading] .font-row") && !document.querySelector("[data-testid=book-reading-reset]")');
    await driver.navigate(`orlavin://localhost/books/${id}/settings`);
    await driver.waitFor('return !!document.querySelector("[data-testid=book-reading] [data-action=add-font-override]") && !document.querySelector("[data-testid=book-reading] .font-row")');
  });

  test('a second book with the same ISBN is shown as a duplicate, not as an error', async () => {
    const epub = join(home.dir, 'second-copy.epub');
    writeFileSync(epub, epubWithIsbn('Second Copy', '978-0-306-40615-7'));
    await openShelf();
    await pick(epub);
    await driver.click('[data-testid=upload-start]');
    await driver.waitForText('[data-testid=upload-duplicate]', 'already in your library');
    assert.equal(await driver.execute('return !!document.querySelector("[data-testid=upload-error]")'), false);
    // Escape closes the dialog once nothing is uploading.
    await driver.request('POST', driver.s('/actions'), {
      actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }],
    });
    await driver.request('DELETE', driver.s('/actions'));
    await driver.waitFor('return !document.querySelector("[data-testid=upload-modal]")');
    assert.equal(await cardCount(), 1);
  });

  test('a book saved to this device only shows as Local and opens', async () => {
    await pick(join(CORPUS, 'en-wasteland-epub3.epub'));
    await driver.click('[data-testid=upload-local-only]');
    await driver.click('[data-testid=upload-start]');
    await driver.waitFor('return !document.querySelector("[data-testid=upload-modal]")', { timeout: 60000 });
    const local = await driver.waitFor(
      `const card = [...document.querySelectorAll('[data-testid=book-card]')].find((c) => c.dataset.bookId.startsWith('local_'));
       return card && { ribbon: card.querySelector('.lib-ribbon').textContent, id: card.dataset.bookId };`,
    );
    assert.equal(local.ribbon, 'LOCAL');
    await driver.navigate(`orlavin://localhost/read/${local.id}`);
    await driver.waitFor(readerShowsText, { timeout: 60000 });
  });

  test('a catalogue book is added with the title and author of its record and opens in the reader', async () => {
    await openShelf();
    await driver.click('[data-testid=tab-library]');
    await driver.waitForText('[data-testid=catalog-hint]', 'Type to search');
    await driver.type('[data-testid=catalog-search]', 'Monte');
    await driver.waitFor('return document.querySelectorAll("[data-testid=catalog-card]").length > 0', { timeout: 20000 });
    await driver.waitForText('[data-testid=catalog-count]', 'results');
    assert.match(await driver.execute('return document.querySelector("[data-testid=catalog-card] h3").textContent'), /Monte-Cristo/);
    // Clearing the field returns to the landing hint.
    await driver.type('[data-testid=catalog-search]', `${SELECT_ALL}${BACKSPACE}`, { clear: false });
    await driver.waitForText('[data-testid=catalog-hint]', 'Type to search');
    await driver.type('[data-testid=catalog-search]', 'Monte', { clear: false });
    await driver.waitFor('return document.querySelectorAll("[data-testid=catalog-card]").length > 0', { timeout: 20000 });
    await driver.click('[data-testid=catalog-add]');
    const path = await driver.waitFor('return location.pathname.startsWith("/read/") && location.pathname', { timeout: 60000 });
    assert.match(path, /^\/read\//);
    await driver.waitFor(readerShowsText, { timeout: 60000 });
    await openShelf();
    await driver.waitForText('[data-testid=shelf]', 'Le comte de Monte-Cristo, Tome I');
    assert.match(await driver.execute('return document.querySelector("[data-testid=shelf]").textContent'), /Alexandre Dumas/);
  });

  test('a page number lives in the address and a language change returns to page 1', async () => {
    await driver.navigate('orlavin://localhost/?tab=shelf&pageSize=1&page=2');
    // The books kept on this device come with every page; the cloud pages one book at a time.
    const cloudCards = 'return [...document.querySelectorAll("[data-testid=book-card]")].filter((c) => !c.dataset.bookId.startsWith("local_")).length';
    await driver.waitFor(`${cloudCards} === 1`);
    await driver.waitFor('return document.querySelector(".lib-pagination .is-current")?.textContent === "2"');
    await driver.click('[data-testid=shelf-language] .lib-dropdown__button');
    await driver.click('[data-testid=shelf-language] [data-value=en]');
    const search = await driver.waitFor('return location.search.includes("lang=en") && location.search');
    assert.doesNotMatch(search, /page=2/);
    await driver.waitFor('return document.querySelector(".lib-pagination .is-current")?.textContent === "1"');
    // Page 1 is written without the parameter.
    await driver.click('.lib-pagination button:last-child');
    await driver.waitFor('return location.search.includes("page=2")');
    await driver.click('.lib-pagination button:first-child');
    await driver.waitFor('return !location.search.includes("page=") && location.search.includes("lang=en")');
  });

  test('import times of the large corpus books, from the chosen file to the book on the shelf', async () => {
    for (const file of ['en-moby-dick-gutenberg.txt', 'en-moby-dick-epub3.epub', 'de-geotopo-outline.pdf']) {
      await openShelf();
      const before = await cardCount();
      await pick(join(CORPUS, file));
      await driver.execute(`document.querySelector('[data-testid=upload-start]')
        .addEventListener('click', () => { window.__importStart = performance.now(); }, { capture: true, once: true });`);
      await driver.click('[data-testid=upload-start]');
      const ms = await driver.waitFor(
        `return !document.querySelector('[data-testid=upload-modal]') &&
           document.querySelectorAll('[data-testid=book-card]').length === ${before + 1} &&
           Math.round(performance.now() - window.__importStart);`,
        { timeout: 120000 },
      );
      figures.push(`${file}: ${ms} ms from Start Reading to the card on the shelf`);
    }
  });

  test('orlavin-tool import puts a book on the signed-in profile\'s shelf with the session the app keeps', async () => {
    await openShelf();
    const before = await cardCount();
    const TOOL = join(ROOT, 'build', 'orlavin-tool');
    const out = execFileSync(TOOL, ['import', join(CORPUS, 'de-faust1-gutenberg.txt'), '--cloud', cloud.origin], {
      env: { ...process.env, ...home.env },
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const { bookId } = JSON.parse(out.trim().split('\n').pop());
    assert.ok(bookId && !bookId.startsWith('local_'), out);
    await openShelf();
    await driver.waitFor(`return document.querySelectorAll('[data-testid=book-card]').length === ${before + 1} &&
      !!document.querySelector('[data-testid=book-card][data-book-id="${bookId}"]')`);
  });

  test('screenshots of the home screen, the upload dialog and the Discover tab', async () => {
    mkdirSync(SHOTS, { recursive: true });
    const setTheme = async (theme) => {
      await driver.invoke('storage.set', { key: 'orlavin-theme', value: theme });
      await driver.invoke('storage.set', { key: 'orlavin-theme-mode', value: 'manual' });
    };
    for (const [width, height] of [
      [1600, 1000],
      [1000, 700],
    ]) {
      await driver.request('POST', driver.s('/window/rect'), { width, height });
      for (const theme of ['washi', 'dark']) {
        await setTheme(theme);
        await openShelf();
        await driver.waitFor(`return document.documentElement.getAttribute('data-theme') === '${theme}' && document.querySelectorAll('[data-testid=book-card]').length >= 4`);
        await sleep(600);
        await driver.screenshot(join(SHOTS, `home-${theme}-${width}x${height}.png`));
      }
      await driver.click('[data-testid=upload-open]');
      await driver.click('[data-testid=upload-dropzone]');
      await sleep(400);
      await driver.screenshot(join(SHOTS, `upload-dialog-${width}x${height}.png`));
      await openShelf();
      await driver.click('[data-testid=tab-library]');
      await driver.waitFor('return !!document.querySelector("[data-testid=catalog-search]")');
      await driver.type('[data-testid=catalog-search]', 'e');
      await driver.waitFor('return document.querySelectorAll("[data-testid=catalog-card]").length > 3', { timeout: 20000 });
      await sleep(1500);
      await driver.screenshot(join(SHOTS, `discover-${width}x${height}.png`));
      await driver.click('[data-testid=tab-shelf]');
    }
    await setTheme('washi');
    assert.ok(existsSync(join(SHOTS, 'discover-1000x700.png')));
  });

  test('a file whose name is not UTF-8 imports under the name the desktop shows for it', async () => {
    // "Café noir.txt" written in Latin-1, as an older system leaves it on disk.
    const file = Buffer.concat([Buffer.from(`${home.dir}/`), Buffer.from('Caf\xe9 noir.txt', 'latin1')]);
    writeFileSync(file, 'A short book about coffee. It has two sentences and no more.');
    writeFileSync(chooser, Buffer.concat([file, Buffer.from('\n')]));
    await openShelf();
    await driver.click('[data-testid=upload-open]');
    await driver.click('[data-testid=upload-dropzone]');
    await driver.waitForText('[data-testid=upload-file-name]', 'Caf\uFFFD noir.txt');
    await driver.click('[data-testid=upload-start]');
    await driver.waitFor('return !document.querySelector("[data-testid=upload-modal]")', { timeout: 60000 });
    await openShelf();
    await driver.waitFor('return [...document.querySelectorAll("[data-testid=book-title]")].some((e) => e.textContent === arguments[0])', {
      args: ['Caf\uFFFD noir'],
    });
  });
});
