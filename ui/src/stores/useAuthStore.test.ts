import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchEvent, setTransport } from '../bridge/bridge';
import { displayName, followSessionEnd, initialOf, useAuthStore } from './useAuthStore';

const calls: string[] = [];
beforeEach(() => {
  calls.length = 0;
  useAuthStore.setState({ user: { id: 'u1', username: 'ada', nickname: null }, loading: false });
});
afterEach(() => setTransport(null));

describe('useAuthStore', () => {
  it('sends nothing for a nickname of spaces', async () => {
    const transport = vi.fn(async () => ({ ok: true as const, result: null }));
    setTransport(transport);
    await useAuthStore.getState().updateNickname('   ');
    expect(transport).not.toHaveBeenCalled();
  });

  it('shows a new nickname at once without asking again', async () => {
    setTransport(async (cmd) => {
      calls.push(cmd);
      return { ok: true as const, result: 'Lovelace' };
    });
    await useAuthStore.getState().updateNickname('  Lovelace ');
    expect(calls).toEqual(['auth.updateNickname']);
    // The user name is the sign-in identity: a nickname never replaces it.
    expect(useAuthStore.getState().user).toMatchObject({ nickname: 'Lovelace', username: 'ada' });
  });

  it('signs out locally even when the core call fails', async () => {
    setTransport(async () => {
      throw new Error('offline');
    });
    await useAuthStore.getState().logout().catch(() => {});
    expect(useAuthStore.getState()).toMatchObject({ user: null, loading: false });
  });

  it.each(['signed-out', 'account-deleted', 'refused'])('a session ended (%s) forgets the user and goes to sign-in', (reason) => {
    const go = vi.fn();
    const stop = followSessionEnd(go);
    dispatchEvent({ event: 'session.ended', data: { reason } });
    stop();
    expect(go).toHaveBeenCalledWith('/login');
    expect(useAuthStore.getState()).toMatchObject({ user: null, loading: false });
    // Once unsubscribed, a later end goes nowhere.
    dispatchEvent({ event: 'session.ended', data: { reason } });
    expect(go).toHaveBeenCalledTimes(1);
  });

  it('names users by nickname, then username, then "?"', () => {
    expect(displayName({ nickname: 'Ada', username: 'ada1' })).toBe('Ada');
    expect(displayName({ nickname: null, username: 'ada1' })).toBe('ada1');
    expect(displayName(null)).toBe('?');
    expect(initialOf({ nickname: 'éva', username: 'x' })).toBe('É');
    expect(initialOf(null)).toBe('?');
  });
});
