// Translation over the message catalogues shared with the core (core/i18n/messages/*.json).
import de from '@messages/de.json';
import en from '@messages/en.json';
import es from '@messages/es.json';
import fr from '@messages/fr.json';
import ja from '@messages/ja.json';
import ko from '@messages/ko.json';
import nl from '@messages/nl.json';
import pt from '@messages/pt.json';
import zh from '@messages/zh.json';
import zhHK from '@messages/zh-HK.json';
import type { UILocale } from './locales';

export type Messages = typeof en;
type Node = string | { [key: string]: Node };

const catalogues: Record<UILocale, Messages> = { en, zh, 'zh-HK': zhHK, ja, ko, de, fr, es, pt, nl };

/** Dotted paths of every text in the catalogue ("settings.updater.title"). */
type Paths<T> = {
  [K in keyof T & string]: T[K] extends string ? K : `${K}.${Paths<T[K]>}`;
}[keyof T & string];
export type MessageKey = Paths<Messages>;
export type Params = Record<string, string | number>;

export function getMessages(locale: UILocale): Messages {
  const messages = catalogues[locale];
  if (!messages) throw new Error(`Unknown UI locale: ${locale}`);
  return messages;
}

/** Replaces the first occurrence of each "{name}" that has a parameter; others stay. */
export function format(text: string, params?: Params): string {
  if (!params) return text;
  let out = text;
  for (const [name, value] of Object.entries(params)) out = out.replace(`{${name}}`, () => String(value));
  return out;
}

export function tWithMessages(locale: UILocale, key: MessageKey | string, params?: Params): string {
  let node: Node = getMessages(locale) as Node;
  for (const part of key.split('.')) {
    if (typeof node !== 'object' || !(part in node)) {
      throw new Error(`Translation key "${key}" missing in locale "${locale}" (failed at "${part}")`);
    }
    node = node[part] as Node;
  }
  if (typeof node !== 'string') throw new Error(`Translation key "${key}" in locale "${locale}" is not a string`);
  return format(node, params);
}
