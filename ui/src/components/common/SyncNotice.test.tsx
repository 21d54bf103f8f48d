import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dispatchEvent, setTransport } from '../../bridge/bridge';
import { SyncNotice } from './SyncNotice';

const refused = {
  id: 7,
  domain: 'vocabulary',
  op: 'create',
  summary: 'Haus',
  reason: 'Word too long (HTTP 422)',
  createdAt: '2026-12-01T10:00:00.000Z',
};

let listed: unknown[];
let calls: Array<[string, unknown]>;
beforeEach(() => {
  listed = [];
  calls = [];
  setTransport(async (cmd, args) => {
    calls.push([cmd, args]);
    if (cmd === 'sync.setAside') return { ok: true, result: listed };
    if (cmd === 'sync.discard') {
      listed = [];
      return { ok: true, result: true };
    }
    return { ok: true, result: true };
  });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

describe('SyncNotice', () => {
  it('shows nothing while no change is set aside, and appears when the core says one was', async () => {
    const { container } = render(<SyncNotice />);
    await act(async () => {});
    expect(container.textContent).toBe('');
    listed = [refused];
    await act(async () => dispatchEvent({ event: 'sync.setAsideChanged', data: { count: 1 } }));
    expect(screen.getByText('Changes not saved to your account (1)')).toBeTruthy();
  });

  it('lists the record with the cloud reason and discards it on request', async () => {
    listed = [refused];
    render(<SyncNotice />);
    await act(async () => {});
    fireEvent.click(screen.getByText('Show'));
    expect(screen.getByText('Word')).toBeTruthy();
    expect(screen.getByText('Haus')).toBeTruthy();
    expect(screen.getByText('Word too long (HTTP 422)')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText('Discard')));
    expect(calls).toContainEqual(['sync.discard', { id: 7 }]);
    expect(screen.queryByText('Haus')).toBeNull();
  });
});
