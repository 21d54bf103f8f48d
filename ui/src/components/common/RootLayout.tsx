import { useEffect } from 'react';
import { Outlet } from 'react-router-dom';
import { tWithMessages } from '../../i18n/messages';
import { useLocale } from '../../i18n/useLocaleStore';
import { ErrorToast } from './ErrorToast';
import { SyncNotice } from './SyncNotice';

/** Wraps every screen: keeps the document title in the current language, shows the toast and the notice of refused changes. */
export function RootLayout() {
  const locale = useLocale();
  useEffect(() => {
    document.title = tWithMessages(locale, 'metadata.title');
  }, [locale]);
  return (
    <>
      <Outlet />
      <ErrorToast />
      <SyncNotice />
    </>
  );
}
