import type { ReactNode } from 'react';

/** A screen whose full content arrives with its own feature; it names itself for tests. */
export function ScreenPlaceholder({ screen, title, children }: { screen: string; title: string; children?: ReactNode }) {
  return (
    <main className="screen-placeholder" data-screen={screen}>
      <h1>{title}</h1>
      {children}
    </main>
  );
}
