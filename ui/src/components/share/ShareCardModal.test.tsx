import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../../bridge/bridge';
import type { ShareCard } from '../../bridge/commands.gen';
import { ShareCardModal } from './ShareCardModal';

const card: ShareCard = {
  noteId: 'n-12345678-abcd',
  bookId: 'b1',
  issueLine: '№\u2009XII · 2026.03.04',
  quote: '“ONCE there was a harbour”',
  reflectionTitle: '',
  reflectionText: '',
  folio: 'Folio 12 · 2026.03.04',
  bookTitle: 'The Quiet Harbour',
  author: 'Mara Ellings',
  coverUrl: '/covers/b1',
  fileName: 'orlavin-note-n-123456.png',
};

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: string } };
let calls: { cmd: string; args: Record<string, unknown> }[];
let saveReply: () => Promise<Reply>;

beforeEach(() => {
  calls = [];
  saveReply = async () => ({ ok: true, result: true });
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    if (cmd === 'notes.shareCard') return { ok: true, result: card };
    if (cmd === 'notes.saveShareCard') return (await saveReply()) as never;
    return { ok: true, result: null };
  });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

async function openDialog(onClose = vi.fn()) {
  render(<ShareCardModal noteId="n-12345678-abcd" onClose={onClose} />);
  await screen.findByTestId('share-card');
  return onClose;
}

function edit(label: string, text: string) {
  const field = screen.getByRole('textbox', { name: label });
  field.textContent = text;
  fireEvent.input(field);
}

describe('share card dialog', () => {
  it('previews the core\'s texts with the book\'s title and author, and cycles the two styles', async () => {
    await openDialog();
    expect(calls[0]).toEqual({ cmd: 'notes.shareCard', args: { noteId: 'n-12345678-abcd', bookId: null } });
    expect(screen.getByText(card.quote)).toBeTruthy();
    expect(document.querySelector('.share-card__issue')?.textContent).toBe(card.issueLine);
    expect(screen.getByText(card.folio)).toBeTruthy();
    // A note without a text shows the reflection label alone.
    expect(screen.getByText('A Reflection')).toBeTruthy();
    expect(document.querySelector('.share-card__reflection-text')).toBeNull();
    expect(screen.getByRole('textbox', { name: 'From the book' }).textContent).toBe('The Quiet Harbour');
    expect(screen.getByRole('textbox', { name: 'Author (optional)' }).textContent).toBe('Mara Ellings');

    const variant = () => screen.getByTestId('share-card').dataset.variant;
    const active = () => screen.getAllByRole('img').find((dot) => dot.getAttribute('aria-current') === 'true')?.getAttribute('aria-label');
    expect(variant()).toBe('cover');
    expect(active()).toBe('With cover');
    fireEvent.click(screen.getByRole('button', { name: 'Next style' }));
    expect(variant()).toBe('text');
    expect(active()).toBe('Text only');
    fireEvent.click(screen.getByRole('button', { name: 'Next style' }));
    expect(variant()).toBe('cover');
    fireEvent.click(screen.getByRole('button', { name: 'Previous style' }));
    expect(variant()).toBe('text');
  });

  it('closes on Escape and on the backdrop, not on a click inside', async () => {
    const onClose = await openDialog();
    fireEvent.click(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('share-card-layer'));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('saves with the edited title and author and the style shown, both buttons waiting meanwhile', async () => {
    await openDialog();
    edit('From the book', 'My Own Title');
    edit('Author (optional)', 'x'.repeat(70));
    // The edited names stay across a change of style.
    fireEvent.click(screen.getByRole('button', { name: 'Next style' }));
    expect(screen.getByRole('textbox', { name: 'From the book' }).textContent).toBe('My Own Title');

    let finish: (reply: Reply) => void = () => {};
    saveReply = () => new Promise<Reply>((resolve) => (finish = resolve));
    fireEvent.click(screen.getByRole('button', { name: 'Share' }));
    await act(async () => {});
    const download = screen.getByRole('button', { name: 'Download' }) as HTMLButtonElement;
    const share = screen.getByRole('button', { name: 'Share' }) as HTMLButtonElement;
    expect(download.disabled && share.disabled).toBe(true);
    expect(share.querySelector('.share-spinner')).not.toBeNull();
    expect(download.querySelector('.share-spinner')).toBeNull();
    fireEvent.click(download);
    expect(calls.filter((c) => c.cmd === 'notes.saveShareCard')).toEqual([
      {
        cmd: 'notes.saveShareCard',
        args: { noteId: card.noteId, bookId: 'b1', variant: 'text', title: 'My Own Title', author: 'x'.repeat(60), share: true },
      },
    ]);
    await act(async () => finish({ ok: true, result: true }));
    expect((screen.getByRole('button', { name: 'Download' }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('says "render failed" when the picture cannot be drawn and that it could not be saved when not written', async () => {
    await openDialog();
    saveReply = async () => ({ ok: false, error: { message: 'render failed: no font', code: 'unavailable' } });
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Render failed');

    saveReply = async () => ({ ok: false, error: { message: 'The file could not be written', code: 'invalid-argument' } });
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await act(async () => {});
    expect(screen.getByRole('alert').textContent).toBe('The image could not be saved');

    // A cancelled save dialog is no failure: the text goes.
    saveReply = async () => ({ ok: true, result: false });
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await act(async () => {});
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
