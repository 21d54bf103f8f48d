import { ScreenPlaceholder } from '../../components/common/ScreenPlaceholder';
import { useT } from '../../i18n/useLocaleStore';

export function VocabularyScreen() {
  const t = useT();
  return <ScreenPlaceholder screen="vocabulary" title={t('vocab.title')} />;
}
