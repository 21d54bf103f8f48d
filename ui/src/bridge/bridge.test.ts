import { afterEach, describe, expect, it, vi } from 'vitest';
import { BridgeError, dispatchEvent, invoke, onEvent, setTransport } from './bridge';

afterEach(() => setTransport(null));

describe('invoke', () => {
  it('resolves with the result and sends the command with its arguments', async () => {
    const transport = vi.fn(async () => ({ ok: true as const, result: 'dark' }));
    setTransport(transport);
    await expect(invoke('storage.get', { key: 'orlavin-theme' })).resolves.toBe('dark');
    expect(transport).toHaveBeenCalledWith('storage.get', { key: 'orlavin-theme' });
  });

  it('rejects with a BridgeError carrying status and body', async () => {
    setTransport(async () => ({ ok: false as const, error: { message: 'Conflict', status: 409, body: '{"error":"x"}' } }));
    const error = await invoke('app.info').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BridgeError);
    expect(error).toMatchObject({ message: 'Conflict', status: 409, body: '{"error":"x"}' });
  });

  it('outside the host every call fails instead of hanging', async () => {
    await expect(invoke('app.info')).rejects.toThrow('Not running inside the Orlavin host');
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
