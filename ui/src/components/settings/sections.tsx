// The settings screen's sections, in their order, with their symbols and labels.
import type { MessageKey } from '../../i18n/messages';

export const SECTION_IDS = ['account', 'reading', 'ai', 'language', 'updater'] as const;
export type SectionId = (typeof SECTION_IDS)[number];

export const SECTION_LABELS: Record<SectionId, MessageKey> = {
  account: 'settings.section.account',
  reading: 'settings.section.reading',
  ai: 'settings.section.ai',
  language: 'settings.section.language',
  updater: 'settings.section.updater',
};

/** The section an address fragment names ("#ai" or "ai"), or null for anything else. */
export function sectionFromHash(hash: string): SectionId | null {
  const id = hash.startsWith('#') ? hash.slice(1) : hash;
  return (SECTION_IDS as readonly string[]).includes(id) ? (id as SectionId) : null;
}

function Symbol(props: { children: React.ReactNode }) {
  return (
    <svg className="settings-symbol" width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {props.children}
    </svg>
  );
}

export function SectionSymbol(props: { section: SectionId }) {
  switch (props.section) {
    case 'account':
      return (
        <Symbol>
          <circle cx="12" cy="8" r="4" />
          <path d="M4 21c1.5-4 4.5-6 8-6s6.5 2 8 6" />
        </Symbol>
      );
    case 'reading':
      return (
        <Symbol>
          <path d="M2 5c3-1.5 6.5-1.5 10 1 3.5-2.5 7-2.5 10-1v14c-3-1.5-6.5-1.5-10 1-3.5-2.5-7-2.5-10-1z" />
          <path d="M12 6v14" />
        </Symbol>
      );
    case 'ai':
      return (
        <Symbol>
          <path d="M10 3l1.8 4.7L16.5 9.5l-4.7 1.8L10 16l-1.8-4.7L3.5 9.5l4.7-1.8z" />
          <path d="M18 14l.9 2.1L21 17l-2.1.9L18 20l-.9-2.1L15 17l2.1-.9z" />
        </Symbol>
      );
    case 'language':
      return (
        <Symbol>
          <path d="M4 5h8M8 3v2M5.5 5c.8 3 3 5.5 6 7M10.5 5c-.8 3.5-3 6.5-6.5 8" />
          <path d="M12 21l4.5-10L21 21M13.5 17.5h6" />
        </Symbol>
      );
    case 'updater':
      return (
        <Symbol>
          <path d="M12 3v12M7 10l5 5 5-5" />
          <path d="M4 17v3h16v-3" />
        </Symbol>
      );
  }
}
