// The settings screen's frame and its account section, over a bridge that answers from a fixture.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation, useNavigationType } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../bridge/bridge';
import { useLocaleStore } from '../../i18n/useLocaleStore';
import { DEFAULT } from '../../preferences/readingPreferences';
import { useReadingPrefsStore } from '../../preferences/usePreferenceStores';
import { useAuthStore } from '../../stores/useAuthStore';
import { SettingsScreen } from './SettingsScreen';

let calls: { cmd: string; args: unknown }[];

beforeEach(() => {
  calls = [];
  setTransport(async (cmd, args) => {
    calls.push({ cmd, args });
    if (cmd === 'auth.currentUser') return { ok: true, result: { id: 'u1', username: 'ada', email: 'ada@example.org', nickname: 'Ada' } };
    if (cmd === 'auth.updateNickname') return { ok: true, result: (args as { nickname: string }).nickname };
    return { ok: true, result: null };
  });
  useAuthStore.setState({ user: { id: 'u1', username: 'ada', email: 'ada@example.org', nickname: 'Ada' }, loading: false });
  useReadingPrefsStore.setState({ prefs: DEFAULT, status: 'ready' });
  useLocaleStore.setState({ locale: 'en' });
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

function Where() {
  const location = useLocation();
  return <p data-testid="where" data-how={useNavigationType()}>{location.pathname + location.hash}</p>;
}

async function open(path: string, width: number) {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
  render(
    <MemoryRouter initialEntries={['/', path]} initialIndex={1}>
      <Routes>
        <Route path="/settings" element={<><SettingsScreen /><Where /></>} />
        <Route path="/" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
  await settle();
}
const where = () => screen.getByTestId('where');
const sent = (cmd: string) => calls.filter((c) => c.cmd === cmd);

describe('settings screen', () => {
  it('opens the section the fragment names; an unknown one shows the account (wide) or the list (narrow)', async () => {
    await open('/settings#ai', 1200);
    expect(screen.getByTestId('settings-ai')).toBeTruthy();
    expect(document.querySelector('.settings-sidebar .is-active')?.textContent).toBe('AI / Translation');
    cleanup();

    await open('/settings#foo', 1200);
    expect(screen.getByTestId('settings-account')).toBeTruthy();
    expect(document.querySelector('.settings-sidebar .is-active')?.textContent).toBe('Account');
    cleanup();

    await open('/settings#foo', 600);
    expect(document.querySelector('.settings-list')).toBeTruthy();
    expect(document.querySelector('.settings-main')).toBeNull();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Settings');
  });

  it('on a narrow window drills into a section and back, replacing the history entry each time', async () => {
    await open('/settings', 600);
    fireEvent.click(document.querySelector('[data-section-link=language]')!);
    expect(where().textContent).toBe('/settings#language');
    expect(where().dataset.how).toBe('REPLACE');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Language');
    expect(document.querySelector('.settings-list')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(where().textContent).toBe('/settings');
    expect(document.querySelector('.settings-list')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(where().textContent).toBe('/');
  });

  it('shows the e-mail address and keeps a blank or unchanged nickname from being sent', async () => {
    await open('/settings#account', 1200);
    expect(within(screen.getByTestId('account-email')).getByText('ada@example.org')).toBeTruthy();
    const field = screen.getByTestId('account-nickname');
    for (const typed of ['   ', 'Ada', ' Ada ']) {
      fireEvent.click(within(field).getByRole('button', { name: 'Edit nickname' }));
      const input = within(field).getByRole('textbox');
      fireEvent.change(input, { target: { value: typed } });
      fireEvent.keyDown(input, { key: 'Enter' });
      await settle();
    }
    expect(sent('auth.updateNickname')).toEqual([]);

    fireEvent.click(within(field).getByRole('button', { name: 'Edit nickname' }));
    fireEvent.change(within(field).getByRole('textbox'), { target: { value: '  Lovelace ' } });
    fireEvent.blur(within(field).getByRole('textbox'));
    await settle();
    expect(sent('auth.updateNickname').map((c) => c.args)).toEqual([{ nickname: 'Lovelace' }]);
    expect(within(field).getByText('Lovelace')).toBeTruthy();
    expect(within(screen.getByTestId('account-email')).getByText('ada@example.org')).toBeTruthy();
  });

  it('asks before deleting the account, and Cancel brings back the single button', async () => {
    await open('/settings', 1200);
    const zone = screen.getByTestId('danger-zone');
    fireEvent.click(within(zone).getByRole('button', { name: 'Delete account' }));
    fireEvent.click(within(zone).getByRole('button', { name: 'Cancel' }));
    expect(within(zone).getAllByRole('button').map((b) => b.textContent)).toEqual(['Delete account']);
    expect(sent('auth.deleteAccount')).toEqual([]);

    fireEvent.click(within(zone).getByRole('button', { name: 'Delete account' }));
    fireEvent.click(within(zone).getByRole('button', { name: 'Yes, delete everything' }));
    expect(within(zone).getByRole('button', { name: '...' }).hasAttribute('disabled')).toBe(true);
    expect(sent('auth.deleteAccount')).toHaveLength(1);
  });

  it('switches the interface language from the grid', async () => {
    await open('/settings#language', 1200);
    fireEvent.click(document.querySelector('[data-locale=ja]')!);
    expect(useLocaleStore.getState().locale).toBe('ja');
    expect(document.querySelector('.language-grid .is-current')?.getAttribute('data-locale')).toBe('ja');
    expect(sent('storage.set').map((c) => c.args)).toContainEqual({ key: 'orlavin-ui-locale', value: 'ja' });
  });
});
