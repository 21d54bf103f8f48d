import { describe, expect, it, vi } from 'vitest';
import { dispatchReaderKey, parsePageEntry, startsOnInteractive, swipeDirection } from './readerInput';

function press(key: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) {
  const event = new KeyboardEvent('keydown', { key, cancelable: true, ...init });
  Object.defineProperty(event, 'target', { value: target });
  return event;
}

describe('reader keys', () => {
  const input = document.createElement('input');
  const range = Object.assign(document.createElement('input'), { type: 'range' });
  const editable = document.createElement('div');
  editable.contentEditable = 'true';
  Object.defineProperty(editable, 'isContentEditable', { value: true });

  it.each([
    ['ArrowRight', {}, document.body, 'next'],
    ['PageDown', {}, document.body, 'next'],
    ['ArrowLeft', {}, input, null],
    ['ArrowLeft', {}, editable, null],
    ['ArrowLeft', {}, range, 'prev'],
    ['ArrowRight', { ctrlKey: true }, document.body, 'next'],
    ['f', { ctrlKey: true }, input, 'search'],
    ['F', { metaKey: true }, editable, 'search'],
    ['f', {}, document.body, null],
  ] as const)('%s %j on %s fires %s', (key, init, target, fired) => {
    const spies = { next: vi.fn(), prev: vi.fn(), search: vi.fn() };
    const event = press(key, init, target);
    const handled = dispatchReaderKey(event, {
      ArrowRight: spies.next,
      PageDown: spies.next,
      ArrowLeft: spies.prev,
      'Mod+f': spies.search,
    });
    expect(handled).toBe(fired !== null);
    expect(event.defaultPrevented).toBe(fired !== null);
    for (const [name, spy] of Object.entries(spies)) expect(spy).toHaveBeenCalledTimes(name === fired ? 1 : 0);
  });
});

describe('swipes', () => {
  it.each([
    [-50, 0, 'left'],
    [50, 10, 'right'],
    [-49, 0, null],
    [60, -61, null],
    [0, 0, null],
  ])('dx %i dy %i → %s', (dx, dy, direction) => {
    expect(swipeDirection(dx, dy)).toBe(direction);
  });

  it('never starts on a word, a button or a link', () => {
    const page = document.createElement('div');
    page.innerHTML = '<span data-interactive><b>word</b></span><button><i>x</i></button><a href="#">l</a><span>plain</span>';
    const [word, button, link, plain] = [page.querySelector('b'), page.querySelector('i'), page.querySelector('a'), page.querySelectorAll('span')[1]];
    expect([word, button, link, plain].map((el) => startsOnInteractive(el ?? null))).toEqual([true, true, true, false]);
  });
});

describe('page entry', () => {
  it.each([
    ['12', 12],
    ['12a', 12],
    [' 7 ', 7],
    ['abc', null],
    ['', null],
    ['-3', -3],
  ])('%j → %s', (text, page) => {
    expect(parsePageEntry(text)).toBe(page);
  });
});
