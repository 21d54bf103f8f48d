import { describe, expect, it, vi } from 'vitest';
import type { ProviderPreset, TranslationConfig } from '../bridge/commands.gen';
import { tWithMessages } from '../i18n/messages';
import type { TFunction } from '../i18n/useLocaleStore';
import { buildLLMErrorToast, handleLLMError, parseLLMError } from './llmErrors';
import { buildProviderConfig } from './providerConfig';

const t: TFunction = (key, params) => tWithMessages('en', key, params);
const presets: ProviderPreset[] = [
  { key: 'openai', label: 'OpenAI', endpoint: 'https://api.openai.com/v1/chat/completions', models: [{ id: 'gpt-4o-mini', name: 'GPT-4o-mini' }], defaultModel: 'gpt-4o-mini' },
  { key: 'deepseek', label: 'DeepSeek', endpoint: 'https://api.deepseek.com/v1/chat/completions', models: [{ id: 'deepseek-chat', name: 'DeepSeek-V3' }], defaultModel: 'deepseek-chat' },
];

describe('switching providers', () => {
  const custom: TranslationConfig = { provider: 'custom', apiKey: 'sk-typed', model: 'my-model', customEndpoint: 'https://llm.example.org/v1/chat/completions' };
  it.each([
    ['a preset takes its default model and drops the endpoint', custom, 'deepseek', { provider: 'deepseek', apiKey: 'sk-typed', model: 'deepseek-chat' }],
    ['"On" while OpenAI is chosen is DeepSeek', { provider: 'openai', apiKey: 'k', model: 'gpt-4o' }, 'deepseek', { provider: 'deepseek', apiKey: 'k', model: 'deepseek-chat' }],
    ['no preset keeps the model', { provider: 'openai', apiKey: 'k', model: 'gpt-4o' }, 'none', { provider: 'none', apiKey: 'k', model: 'gpt-4o' }],
    ['custom keeps its endpoint', custom, 'custom', custom],
    ['to custom, a stored endpoint stays', { provider: 'openai', apiKey: 'k', model: 'gpt-4o', customEndpoint: 'https://x' }, 'custom', { provider: 'custom', apiKey: 'k', model: 'gpt-4o', customEndpoint: 'https://x' }],
  ] as const)('%s', (_, previous, provider, expected) => {
    expect(buildProviderConfig(previous, provider, presets)).toEqual(expected);
  });
});

describe('provider failures', () => {
  it.each([
    ['LLM_AUTH_FAILED|401|https://api.deepseek.com/v1/chat/completions|Invalid key', { code: 'LLM_AUTH_FAILED', status: '401', host: 'api.deepseek.com', providerMessage: 'Invalid key' }],
    ['LLM_ERROR|418|https://x.example/v1|teapot / says | hi', { code: 'LLM_ERROR', status: '418', host: 'x.example', providerMessage: 'teapot / says | hi' }],
    ['LLM_EMPTY_ANALYSIS|0||{"sentences":[]}', { code: 'LLM_EMPTY_ANALYSIS', status: '0', host: '', providerMessage: '{"sentences":[]}' }],
    ['Request timed out after 30000ms: https://x', { code: 'Request timed out after 30000ms: https://x', status: '', host: '', providerMessage: '' }],
  ])('%s', (message, parsed) => expect(parseLLMError(message)).toEqual(parsed));

  it.each([
    ['LLM_RATE_LIMITED', '', 'AI API rate limit exceeded — please try again later'],
    ['LLM_ERROR', 'I am a teapot', 'Word lookup failed\n"I am a teapot"'],
    ['LLM_EMPTY_ANALYSIS', '{"x":1}', 'AI returned no analysis — the response format may have changed; check console for raw response\n"{"x":1}"'],
  ])('%s shows its text', (code, providerMessage, text) => {
    expect(buildLLMErrorToast(t, code, 'toast.lookupFailed', providerMessage)).toBe(text);
  });

  it('logs provider failures only for a plausible configuration, other failures always, a missing one never', async () => {
    const run = async (message: string, plausible: boolean) => {
      const deps = { t, setToast: vi.fn(), logError: vi.fn(), isConfigPlausible: () => plausible };
      await handleLLMError(new Error(message), deps, 'toast.analysisFailed', 'analysis');
      return { toast: deps.setToast.mock.calls[0]?.[0], logged: deps.logError.mock.calls.map((c) => c[0]) };
    };
    expect(await run('LLM_NOT_CONFIGURED', true)).toEqual({ toast: 'Please configure an AI translation provider in settings', logged: [] });
    expect(await run('LLM_AUTH_FAILED|401|https://api.openai.com/v1/chat/completions|bad key', false)).toEqual({
      toast: 'AI API key is invalid or expired — please update it in settings\n"bad key"',
      logged: [],
    });
    expect((await run('LLM_SERVICE_UNAVAILABLE|503|https://api.openai.com/v1|', true)).logged).toEqual(['[analysis] LLM_SERVICE_UNAVAILABLE']);
    expect(await run('Custom endpoint not configured', false)).toEqual({ toast: 'Sentence analysis failed', logged: ['[analysis] unexpected error'] });
  });
});
