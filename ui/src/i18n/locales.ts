export const UI_LOCALES = [
  { id: 'en', label: 'English', short: 'EN' },
  { id: 'zh', label: '简体中文', short: '简体' },
  { id: 'zh-HK', label: '繁體中文', short: '繁體' },
  { id: 'ja', label: '日本語', short: 'JA' },
  { id: 'ko', label: '한국어', short: 'KO' },
  { id: 'de', label: 'Deutsch', short: 'DE' },
  { id: 'fr', label: 'Français', short: 'FR' },
  { id: 'es', label: 'Español', short: 'ES' },
  { id: 'pt', label: 'Português', short: 'PT' },
  { id: 'nl', label: 'Nederlands', short: 'NL' },
] as const;

export type UILocale = (typeof UI_LOCALES)[number]['id'];

export function isUILocale(value: unknown): value is UILocale {
  return UI_LOCALES.some((l) => l.id === value);
}
