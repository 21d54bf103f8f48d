// The languages a reading font can be chosen for, read once from the core's directory: pinned
// ones first, each with the font subsets it needs and its preview sentence.
import { useEffect, useState } from 'react';
import { invoke } from '../../../bridge/bridge';
import type { ReadingLanguage } from '../../../bridge/commands.gen';

let cached: Promise<ReadingLanguage[]> | null = null;

export function loadReadingLanguages(): Promise<ReadingLanguage[]> {
  cached ??= invoke('preferences.languages').catch((e: unknown) => {
    cached = null; // a later screen may ask again
    throw e;
  });
  return cached;
}

/** The directory, or an empty list until it has arrived. */
export function useReadingLanguages(): ReadingLanguage[] {
  const [languages, setLanguages] = useState<ReadingLanguage[]>([]);
  useEffect(() => {
    let live = true;
    loadReadingLanguages().then(
      (list) => live && setLanguages(list),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return languages;
}

/** The subsets a language needs; a language outside the directory is taken as Latin. */
export function subsetsOf(languages: readonly ReadingLanguage[], id: string): readonly string[] {
  return languages.find((l) => l.id === id)?.subsets ?? ['latin'];
}

export function resetReadingLanguagesForTests(): void {
  cached = null;
}
