import { afterEach, describe, expect, it, vi } from 'vitest';
import { BridgeError, dispatchEvent, errorCodeOf, invoke, onEvent, setTransport } from './bridge';

afterEach(() => setTransport(null));

describe('invoke', () => {
  it('resolves with the result and sends the command with its arguments', async () => {
    const transport = vi.fn(async () => ({ ok: true as const, result: 'dark' }));
    setTransport(transport);
    await expect(invoke('storage.get', { key: 'orlavin-theme' })).resolves.toBe('dark');
    expect(transport).toHaveBeenCalledWith('storage.get', { key: 'orlavin-theme' });
  });

  it('rejects with a BridgeError carrying the code and status the core decided', async () => {
    setTransport(async () => ({ ok: false as const, error: { message: 'Conflict', code: 'already-exists' as const, status: 409 } }));
    const error = await invoke('app.info').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BridgeError);
    expect(error).toMatchObject({ message: 'Conflict', code: 'already-exists', status: 409 });
    expect(errorCodeOf(error)).toBe('already-exists');
  });

  it.each([
    ['a code outside the set', { message: 'x', code: 'teapot' }],
    ['no code at all', { message: 'x' }],
  ])('reads %s as internal', async (_, wire) => {
    setTransport(async () => ({ ok: false, error: wire }) as never);
    expect(errorCodeOf(await invoke('app.info').catch((e: unknown) => e))).toBe('internal');
  });

  it('a transport that throws fails as internal; outside the host every call fails as unavailable', async () => {
    setTransport(async () => {
      throw new Error('gone');
    });
    await expect(invoke('app.info')).rejects.toMatchObject({ message: 'gone', code: 'internal' });
    setTransport(null);
    await expect(invoke('app.info')).rejects.toMatchObject({ message: 'Not running inside the Orlavin host', code: 'unavailable' });
  });
});

describe('events', () => {
  it('reach their listeners until unsubscribed; a failing listener does not stop the others', () => {
    const seen: string[] = [];
    const offA = onEvent('app.theme', () => {
      throw new Error('listener bug');
    });
    const offB = onEvent('app.theme', ({ theme }) => seen.push(theme));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    dispatchEvent({ event: 'app.theme', data: { theme: 'dark' } });
    offB();
    dispatchEvent({ event: 'app.theme', data: { theme: 'washi' } });
    offA();
    expect(seen).toEqual(['dark']);
  });
});
