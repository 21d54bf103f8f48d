import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '../../bridge/bridge';
import type { TranslationConfig } from '../../bridge/commands.gen';
import { SAVED_MS, TranslationSettings } from './TranslationSettings';

const presets = [
  { key: 'openai', label: 'OpenAI', endpoint: 'https://api.openai.com/v1/chat/completions', models: [{ id: 'gpt-4o-mini', name: 'GPT-4o-mini' }, { id: 'gpt-4o', name: 'GPT-4o' }], defaultModel: 'gpt-4o-mini' },
  { key: 'deepseek', label: 'DeepSeek', endpoint: 'https://api.deepseek.com/v1/chat/completions', models: [{ id: 'deepseek-chat', name: 'DeepSeek-V3' }, { id: 'deepseek-reasoner', name: 'DeepSeek-R1' }], defaultModel: 'deepseek-chat' },
];
let stored: TranslationConfig;
let saves: TranslationConfig[];

beforeEach(() => {
  stored = { provider: 'openai', apiKey: 'sk-0123456789abcdef', model: '' };
  saves = [];
  setTransport(async (cmd, args) => {
    if (cmd === 'ai.getConfig') return { ok: true, result: stored };
    if (cmd === 'ai.providers') return { ok: true, result: presets };
    if (cmd === 'ai.saveConfig') {
      saves.push((args as { config: TranslationConfig }).config);
      return { ok: true, result: null };
    }
    return { ok: true, result: null };
  });
});
afterEach(() => {
  cleanup();
  setTransport(null);
  vi.useRealTimers();
});

describe('translation settings', () => {
  it('edits a working copy: the model defaults to the preset\'s, the key is masked until the eye, nothing is stored before Save', async () => {
    render(<TranslationSettings />);
    const key = (await screen.findByLabelText('API Key', { selector: 'input' })) as HTMLInputElement;
    expect(key.type).toBe('password');
    expect(key.value).toBe('sk-0123456789abcdef');
    expect((screen.getByLabelText('Model') as HTMLSelectElement).value).toBe('gpt-4o-mini');
    fireEvent.click(screen.getByRole('button', { name: 'API Key', pressed: false }));
    expect(key.type).toBe('text');

    // "On" while OpenAI is chosen switches to DeepSeek and its default model.
    fireEvent.click(screen.getByRole('button', { name: 'On' }));
    expect(screen.getByRole('button', { name: 'DeepSeek', pressed: true })).toBeTruthy();
    expect((screen.getByLabelText('Model') as HTMLSelectElement).value).toBe('deepseek-chat');

    // Custom: endpoint and free model fields, no model list; the key stays.
    fireEvent.click(screen.getByRole('button', { name: 'Custom' }));
    expect(screen.queryByRole('combobox')).toBeNull();
    fireEvent.change(screen.getByLabelText('Endpoint URL'), { target: { value: 'https://llm.example.org/v1/chat/completions' } });
    expect((screen.getByLabelText('API Key', { selector: 'input' }) as HTMLInputElement).value).toBe('sk-0123456789abcdef');
    expect(saves).toEqual([]);

    vi.useFakeTimers();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await act(async () => {});
    expect(saves).toEqual([{ provider: 'custom', apiKey: 'sk-0123456789abcdef', model: 'deepseek-chat', customEndpoint: 'https://llm.example.org/v1/chat/completions' }]);
    expect(screen.getByRole('button', { name: 'Saved' })).toBeTruthy();
    act(() => vi.advanceTimersByTime(SAVED_MS));
    expect(screen.getByRole('button', { name: 'Save' })).toBeTruthy();
  });

  it('Off hides the provider fields; the help panel lists where to get a key', async () => {
    render(<TranslationSettings />);
    fireEvent.click(await screen.findByRole('button', { name: 'Off' }));
    expect(screen.queryByLabelText('API Key', { selector: 'input' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /How to get an API key/ }));
    expect(screen.getByText('Get your API key')).toBeTruthy();
    expect(screen.getByRole('link', { name: 'console.groq.com' }).getAttribute('href')).toBe('https://console.groq.com/keys');
    expect(screen.getAllByRole('listitem')).toHaveLength(6);
  });
});
