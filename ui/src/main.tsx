import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RouterProvider } from 'react-router-dom';
import { invoke, onEvent } from './bridge/bridge';
import { hydrateLocale } from './i18n/useLocaleStore';
import { clientLogger, installErrorHandlers } from './logging/clientLogger';
import { registerNavigation } from './navigation';
import { createRouter } from './router';
import { followSessionEnd } from './stores/useAuthStore';
import { applyStartTheme } from './stores/useThemeStore';
import { applyTheme } from './theme/theme';
import './fonts/fonts';
import './styles.css';

async function start(): Promise<void> {
  installErrorHandlers();
  // The stored values decide the theme and the language before anything is drawn.
  const stored = await invoke('app.startupValues').catch(() => ({ theme: null, themeMode: null, locale: null }));
  hydrateLocale(undefined, stored.locale);
  onEvent('app.navigate', ({ path }) => window.location.assign(path));
  onEvent('app.theme', ({ theme }) => applyTheme(theme));
  followSessionEnd();
  applyStartTheme(stored.theme, stored.themeMode);

  const root = document.getElementById('root');
  if (!root) throw new Error('desktop: #root element missing from index.html');
  const router = createRouter();
  registerNavigation((path) => void router.navigate(path));
  createRoot(root).render(
    <StrictMode>
      <RouterProvider router={router} />
    </StrictMode>,
  );
  requestAnimationFrame(() =>
    requestAnimationFrame(() => clientLogger.info('[startup] first paint', { sinceNavigationMs: Math.round(performance.now()) })),
  );
}

void start();
