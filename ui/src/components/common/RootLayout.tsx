import { useEffect } from 'react';
import { Outlet } from 'react-router-dom';
import { tWithMessages } from '../../i18n/messages';
import { useLocale } from '../../i18n/useLocaleStore';
import { ErrorToast } from './ErrorToast';

/** Wraps every screen: keeps the document title in the current language and shows the toast. */
export function RootLayout() {
  const locale = useLocale();
  useEffect(() => {
    document.title = tWithMessages(locale, 'metadata.title');
  }, [locale]);
  return (
    <>
      <Outlet />
      <ErrorToast />
    </>
  );
}
