import { useParams } from 'react-router-dom';
import { VocabularyBookScreen } from './VocabularyBookScreen';
import { VocabularyIndexScreen } from './VocabularyIndexScreen';

/** "/vocabulary" lists the books; "/vocabulary/«bookId»" studies one (its drills start afresh per book). */
export function VocabularyScreen() {
  const { bookId } = useParams();
  return bookId ? <VocabularyBookScreen key={bookId} bookId={bookId} /> : <VocabularyIndexScreen />;
}
