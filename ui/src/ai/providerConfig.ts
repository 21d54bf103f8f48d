// The translation settings' working copy: switching providers, and what the view shows for
// each provider (key placeholders, where to get a key). The presets themselves come from the
// core (`ai.providers`), which sends the requests.
import type { ProviderPreset, TranslationConfig } from '../bridge/commands.gen';

export type TranslationProvider = 'none' | 'openai' | 'deepseek' | 'kimi' | 'groq' | 'siliconflow' | 'deepl' | 'custom';

export const DEFAULT_TRANSLATION_CONFIG: TranslationConfig = { provider: 'none', apiKey: '', model: 'gpt-4o-mini' };

/** The provider buttons, in their order; "custom" is labelled from the catalogue. */
export const PROVIDER_BUTTONS: ReadonlyArray<{ key: TranslationProvider; label: string | null }> = [
  { key: 'openai', label: 'OpenAI' },
  { key: 'deepseek', label: 'DeepSeek' },
  { key: 'kimi', label: 'Kimi' },
  { key: 'groq', label: 'Groq' },
  { key: 'siliconflow', label: '硅基流动' },
  { key: 'deepl', label: 'DeepL' },
  { key: 'custom', label: null },
];

/**
 * The working copy after choosing `provider`: a preset's default model (else the previous
 * model), the custom endpoint kept only for "custom", the typed key kept.
 */
export function buildProviderConfig(previous: TranslationConfig, provider: string, presets: readonly ProviderPreset[]): TranslationConfig {
  const preset = presets.find((p) => p.key === provider);
  const next: TranslationConfig = { provider, apiKey: previous.apiKey, model: preset ? preset.defaultModel : previous.model };
  if (provider === 'custom' && previous.customEndpoint) next.customEndpoint = previous.customEndpoint;
  return next;
}

/** AI counts as enabled when a provider other than "none" is chosen. */
export function aiEnabled(config: TranslationConfig): boolean {
  return config.provider !== 'none' && config.provider !== '';
}

/** The key field's placeholder: the provider's key prefix, DeepL's key form, or the catalogue's "API Key". */
export function keyPlaceholder(provider: string): string | null {
  switch (provider) {
    case 'openai':
    case 'deepseek':
    case 'kimi':
      return 'sk-...';
    case 'deepl':
      return 'xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx:fx';
    default:
      return null;
  }
}

export const CUSTOM_ENDPOINT_PLACEHOLDER = 'https://api.example.com/v1/chat/completions';

/** Where each provider hands out keys: the console host is the link text. */
export const API_KEY_HELP: ReadonlyArray<{ name: string; host: string; path: string; note?: string }> = [
  { name: 'OpenAI', host: 'platform.openai.com', path: '/api-keys' },
  { name: 'DeepSeek', host: 'platform.deepseek.com', path: '/api_keys' },
  { name: 'Kimi', host: 'platform.moonshot.cn', path: '/console/api-keys' },
  { name: 'Groq', host: 'console.groq.com', path: '/keys', note: '(free)' },
  { name: '硅基流动', host: 'cloud.siliconflow.cn', path: '/account/ak' },
  { name: 'DeepL', host: 'www.deepl.com', path: '/account/summary' },
];
