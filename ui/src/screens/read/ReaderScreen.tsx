import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { useT } from '../../i18n/useLocaleStore';

export function ReaderScreen() {
  const t = useT();
  return <ScreenPlaceholder screen="read" title={t('reader.loadingBook')} />;
}
