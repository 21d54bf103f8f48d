// Driving the reader's page as a user would: selecting and tapping words, and waiting for a
// laid-out page.
import assert from 'node:assert/strict';

/** Selects `words` inside the page's text and lets the selection toolbar appear. */
export async function selectOnPage(driver, words) {
  await driver.execute(
    `const root = document.querySelector('.reader-content');
     const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
     let text = '', nodes = [];
     for (let n = walker.nextNode(); n; n = walker.nextNode()) { nodes.push([n, text.length]); text += n.data; }
     // The page draws soft hyphens inside long words: the words may hold one between any two letters.
     const pattern = new RegExp([...arguments[0]].map((c) => (/[a-zäöüß ]/i.test(c) ? c : '[' + c + ']')).join('\u00ad?'));
     const found = pattern.exec(text);
     if (!found) throw new Error('not on the page: ' + arguments[0]);
     const locate = (offset) => { for (let i = nodes.length - 1; i >= 0; i--) if (nodes[i][1] <= offset) return [nodes[i][0], offset - nodes[i][1]]; };
     const range = document.createRange();
     range.setStart(...locate(found.index));
     range.setEnd(...locate(found.index + found[0].length));
     const sel = document.getSelection();
     sel.removeAllRanges();
     sel.addRange(range);`,
    [words],
  );
  await driver.waitFor('return !!document.querySelector(".selection-toolbar [data-action=analyze]")');
}

/** Waits until the book is laid out at its final size (every page known) and the page drawn. */
export async function waitForSettledPage(driver) {
  await driver.waitFor(
    `const total = document.querySelector('.reader-header .page-indicator__total')?.textContent;
     return !document.querySelector('.reader-skeleton') && total && total !== '—' && document.querySelectorAll('.reader-content .word').length > 20;`,
    { timeout: 60000 },
  );
  await driver.settle();
}

/**
 * Gives the first word of the page that reads `word` a marker and clicks it as a user would. A
 * page drawn again just then (a late layout, a marked word's new underline) replaces the span:
 * the word is looked for again.
 */
export async function tapWord(driver, word) {
  for (let attempt = 0; ; attempt++) {
    const found = await driver.execute(
      `document.querySelectorAll('[data-e2e-word]').forEach((w) => w.removeAttribute('data-e2e-word'));
       const w = [...document.querySelectorAll('.reader-content .word')].find((s) => s.textContent.replaceAll('\\u00ad', '') === arguments[0]);
       if (w) w.setAttribute('data-e2e-word', '');
       return !!w;`,
      [word],
    );
    assert.ok(found, `the page shows "${word}"`);
    try {
      await driver.click('[data-e2e-word]');
      return;
    } catch (error) {
      if (attempt === 4 || !/not interactable|stale/.test(String(error))) throw error;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}
