import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router-dom';
import { setTransport } from '../../bridge/bridge';
import { useAuthStore } from '../../stores/useAuthStore';
import { RequireAuth, RootRedirect } from './guards';

function Login() {
  const location = useLocation();
  const from = (location.state as { from?: { pathname: string; search: string } } | null)?.from;
  return <div>login{from ? ` from ${from.pathname}${from.search}` : ''}</div>;
}

function renderAt(path: string) {
  const router = createMemoryRouter(
    [
      { path: '/', element: <RootRedirect><div>home</div></RootRedirect> },
      { path: '/login', element: <Login /> },
      { path: '/review', element: <RequireAuth><div>review</div></RequireAuth> },
    ],
    { initialEntries: [path] },
  );
  return render(<RouterProvider router={router} />);
}

let answer: (user: unknown) => void;
beforeEach(() => {
  useAuthStore.setState({ user: null, loading: true });
  setTransport(
    () =>
      new Promise((resolve) => {
        answer = (user) => resolve({ ok: true, result: user });
      }),
  );
});
afterEach(() => {
  cleanup();
  setTransport(null);
});

describe('sign-in guard', () => {
  it('shows nothing while undecided, then sends a signed-out user to sign-in keeping the location', async () => {
    const { container } = renderAt('/review?bookId=b1');
    expect(container.textContent).toBe('');
    await act(async () => answer(null));
    expect(await screen.findByText('login from /review?bookId=b1')).toBeTruthy();
  });

  it('shows the home screen directly for a signed-in user', async () => {
    renderAt('/');
    await act(async () => answer({ id: 'u1', username: 'ada' }));
    expect(await screen.findByText('home')).toBeTruthy();
  });

  it('treats a failed current-user request as signed out', async () => {
    setTransport(async () => {
      throw new Error('offline');
    });
    renderAt('/');
    expect(await screen.findByText('login')).toBeTruthy();
  });
});
