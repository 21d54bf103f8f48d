import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryRouter } from 'react-router-dom';
import { setTransport } from '../../bridge/bridge';
import { RegisterScreen } from './RegisterScreen';

afterEach(() => {
  cleanup();
  setTransport(null);
});

function fill(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

describe('registration', () => {
  it('shows "Passwords do not match" and sends nothing when the two passwords differ', async () => {
    const transport = vi.fn(async () => ({ ok: true as const, result: null }));
    setTransport(transport);
    render(<MemoryRouter><RegisterScreen /></MemoryRouter>);
    fill('Username', 'ada');
    fill('Email', 'ada@example.org');
    fill('Password', 'secret1');
    fill('Confirm Password', 'secret2');
    fireEvent.submit(screen.getByRole('button', { name: 'Create account' }).closest('form')!);
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Passwords do not match');
    expect(transport).not.toHaveBeenCalled();
  });

  it('shows the message the core returns and keeps the fields', async () => {
    setTransport(async () => ({ ok: true as const, result: 'This username is already taken' }));
    render(<MemoryRouter><RegisterScreen /></MemoryRouter>);
    fill('Username', 'ada');
    fill('Email', 'ada@example.org');
    fill('Password', 'secret1');
    fill('Confirm Password', 'secret1');
    fireEvent.submit(screen.getByRole('button', { name: 'Create account' }).closest('form')!);
    expect(await screen.findByText('This username is already taken')).toBeTruthy();
    expect((screen.getByLabelText('Username') as HTMLInputElement).value).toBe('ada');
  });
});
