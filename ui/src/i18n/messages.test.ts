import { describe, expect, it } from 'vitest';
import { UI_LOCALES } from './locales';
import { format, getMessages, tWithMessages } from './messages';

describe('t', () => {
  it('fills the first occurrence of each given placeholder and leaves the rest', () => {
    expect(tWithMessages('en', 'vocab.wordsFromBooks', { count: 3, books: 1 })).toBe('3 words · 1 books');
    expect(tWithMessages('en', 'vocab.wordsFromBooks')).toBe('{count} words · {books} books');
    expect(format('{a} {a} {b}', { a: '$&', c: 1 })).toBe('$& {a} {b}');
  });

  it('fails loudly on programming errors', () => {
    expect(() => tWithMessages('xx' as never, 'common.save')).toThrow('Unknown UI locale: xx');
    expect(() => tWithMessages('en', 'common.nothing')).toThrow(
      'Translation key "common.nothing" missing in locale "en" (failed at "nothing")',
    );
    expect(() => tWithMessages('en', 'settings.section')).toThrow(
      'Translation key "settings.section" in locale "en" is not a string',
    );
  });

  it('has a catalogue for every interface language', () => {
    for (const { id } of UI_LOCALES) expect(tWithMessages(id, 'metadata.title')).toBeTruthy();
    expect(Object.keys(getMessages('en'))).toHaveLength(25);
  });
});
