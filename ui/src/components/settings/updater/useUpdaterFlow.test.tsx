import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../../bridge/bridge';
import type { UpdateHandle } from '../../../bridge/commands.gen';
import { UpdatesSection } from './UpdatesSection';
import { useUpdaterFlow } from './useUpdaterFlow';

type Reply = { ok: true; result: unknown } | { ok: false; error: { message: string; code: 'unavailable' | 'invalid-argument' | 'internal' } };

const handle: UpdateHandle = {
  available: true,
  currentVersion: '0.2.1',
  version: '0.3.0',
  date: '2026-12-01T10:00:00Z',
  body: 'Faster page turns.\nFixes:\n  - the lost bookmark',
  rawJson: { version: '0.3.0' },
  rid: 7,
};

// Each command waits for the test to answer it, so the states in between can be seen.
let calls: { cmd: string; args: unknown; answer: (reply: Reply) => void }[];
function pending(cmd: string) {
  const call = calls.find((c) => c.cmd === cmd);
  if (!call) throw new Error(`${cmd} was not called`);
  calls = calls.filter((c) => c !== call);
  return call;
}
async function answer(cmd: string, reply: Reply) {
  const call = pending(cmd);
  await act(async () => call.answer(reply));
  return call;
}
const closes = () => calls.filter((c) => c.cmd === 'updater.close').map((c) => (c.args as { rid: number }).rid);

beforeEach(() => {
  calls = [];
  setTransport((cmd, args) => new Promise<Reply>((resolve) => calls.push({ cmd, args, answer: resolve })));
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

describe('useUpdaterFlow', () => {
  it('goes idle → checking → up_to_date when nothing newer is offered, and to error with the message unchanged', async () => {
    const { result } = renderHook(() => useUpdaterFlow());
    expect(result.current.state).toEqual({ kind: 'idle' });
    act(() => void result.current.runCheck());
    expect(result.current.state).toEqual({ kind: 'checking' });
    await answer('updater.check', { ok: true, result: null });
    expect(result.current.state).toEqual({ kind: 'up_to_date' });

    act(() => void result.current.runCheck());
    await answer('updater.check', { ok: false, error: { message: 'update endpoint did not respond with a successful status code', code: 'unavailable' } });
    expect(result.current.state).toEqual({ kind: 'error', message: 'update endpoint did not respond with a successful status code' });
  });

  it('offers a newer version, then installing → installed, releasing the handle', async () => {
    const { result } = renderHook(() => useUpdaterFlow());
    act(() => void result.current.runCheck());
    await answer('updater.check', { ok: true, result: handle });
    expect(result.current.state).toEqual({ kind: 'available', handle });

    act(() => void result.current.runInstall(handle));
    expect(result.current.state).toEqual({ kind: 'installing' });
    // A second check while installing is not started.
    act(() => void result.current.runCheck());
    expect(calls.some((c) => c.cmd === 'updater.check')).toBe(false);
    const install = await answer('updater.downloadAndInstall', { ok: true, result: null });
    expect(install.args).toEqual({ rid: 7 });
    expect(result.current.state).toEqual({ kind: 'installed' });
    expect(closes()).toEqual([7]);
  });

  it('shows an installation failure as the error state and allows a new check', async () => {
    const { result } = renderHook(() => useUpdaterFlow());
    act(() => void result.current.runCheck());
    await answer('updater.check', { ok: true, result: handle });
    act(() => void result.current.runInstall(handle));
    await answer('updater.downloadAndInstall', {
      ok: false,
      error: { message: "the update's signature does not verify against the public key", code: 'invalid-argument' },
    });
    expect(result.current.state).toEqual({ kind: 'error', message: "the update's signature does not verify against the public key" });
    act(() => void result.current.runCheck());
    expect(result.current.state).toEqual({ kind: 'checking' });
    // The failed offer's handle goes before the next check's.
    expect(closes()).toEqual([7]);
  });
});

describe('UpdatesSection', () => {
  it('shows each state with its text, keeps the notes\' line breaks, and starts idle again when shown anew', async () => {
    const first = render(<UpdatesSection />);
    const check = screen.getByRole('button', { name: 'Check for updates' });
    fireEvent.click(check);
    expect((screen.getByRole('button', { name: 'Checking…' }) as HTMLButtonElement).disabled).toBe(true);
    await answer('updater.check', { ok: true, result: handle });
    expect(screen.getByText('Update available:')).toBeTruthy();
    expect(screen.getByText('0.3.0')).toBeTruthy();
    const notes = screen.getByText(/Faster page turns/);
    expect(notes.tagName).toBe('PRE');
    expect(notes.textContent).toBe('Faster page turns.\nFixes:\n  - the lost bookmark');

    fireEvent.click(screen.getByRole('button', { name: 'Install now' }));
    expect(screen.getByText('Downloading and installing…')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Check for updates' }) as HTMLButtonElement).disabled).toBe(true);
    await answer('updater.downloadAndInstall', { ok: true, result: null });
    expect(screen.getByText('Update installed — it takes effect the next time you start Orlavin Desktop.')).toBeTruthy();

    // Leaving the section and coming back shows it idle.
    first.unmount();
    render(<UpdatesSection />);
    expect(screen.getByTestId('settings-updater').dataset.state).toBe('idle');
    expect(screen.queryByText(/installed/)).toBeNull();
    expect(screen.queryByText(/latest version/)).toBeNull();
  });

  it('shows the same line for no newer version, and a failure in its own words', async () => {
    render(<UpdatesSection />);
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await answer('updater.check', { ok: true, result: null });
    expect(screen.getByText("You're on the latest version.")).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await answer('updater.check', { ok: false, error: { message: 'Could not fetch a valid release JSON from the remote', code: 'invalid-argument' } });
    expect(screen.getByRole('alert').textContent).toBe('Could not fetch a valid release JSON from the remote');
  });

  it('releases an offered handle when the section is left', async () => {
    const view = render(<UpdatesSection />);
    fireEvent.click(screen.getByRole('button', { name: 'Check for updates' }));
    await answer('updater.check', { ok: true, result: handle });
    view.unmount();
    expect(closes()).toEqual([7]);
  });
});
