import { create } from 'zustand';
import { invoke } from '../bridge/bridge';
import { isUILocale, type UILocale } from './locales';
import { tWithMessages, type MessageKey, type Params } from './messages';

export const LOCALE_STORAGE_KEY = 'orlavin-ui-locale';

interface LocaleState {
  locale: UILocale;
  setLocale: (locale: UILocale) => void;
}

/** The document's language for a locale: what hyphenation and the CJK face choice follow. */
export function documentLanguage(locale: UILocale): string {
  return locale === 'zh' ? 'zh-CN' : locale;
}

const markDocument = (locale: UILocale) => {
  if (typeof document !== 'undefined') document.documentElement.lang = documentLanguage(locale);
};

export const useLocaleStore = create<LocaleState>()((set) => ({
  locale: 'en',
  setLocale: (locale) => {
    void invoke('storage.set', { key: LOCALE_STORAGE_KEY, value: locale }).catch(() => {});
    markDocument(locale);
    set({ locale });
  },
}));

/**
 * Called once at start-up before the first screen. The candidate is the given locale, else
 * the stored one; a known locale other than English becomes current and is written back.
 */
export function hydrateLocale(fromAddress: string | undefined, stored: string | null | undefined): void {
  const candidate = fromAddress ?? stored ?? undefined;
  if (isUILocale(candidate) && candidate !== 'en') useLocaleStore.getState().setLocale(candidate);
}

export type TFunction = (key: MessageKey, params?: Params) => string;

export function useLocale(): UILocale {
  return useLocaleStore((s) => s.locale);
}

export function useSetLocale(): (locale: UILocale) => void {
  return useLocaleStore((s) => s.setLocale);
}

export function useT(): TFunction {
  const locale = useLocale();
  return (key, params) => tWithMessages(locale, key, params);
}
