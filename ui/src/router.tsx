import { createBrowserRouter } from 'react-router-dom';
import { RequireAuth, RootRedirect } from './components/common/guards';
import { RootLayout } from './components/common/RootLayout';
import { BookSettingsScreen } from './screens/books/BookSettingsScreen';
import { ForgotPasswordScreen } from './screens/forgot-password/ForgotPasswordScreen';
import { HomeScreen } from './screens/home/HomeScreen';
import { LoginScreen } from './screens/login/LoginScreen';
import { ReaderScreen } from './screens/read/ReaderScreen';
import { RegisterScreen } from './screens/register/RegisterScreen';
import { ResetPasswordScreen } from './screens/reset-password/ResetPasswordScreen';
import { ReviewScreen } from './screens/review/ReviewScreen';
import { SettingsScreen } from './screens/settings/SettingsScreen';
import { VocabularyScreen } from './screens/vocabulary/VocabularyScreen';

const guarded = (element: React.ReactNode) => <RequireAuth>{element}</RequireAuth>;

export const routes = [
  {
    element: <RootLayout />,
    children: [
      { path: '/', element: <RootRedirect><HomeScreen /></RootRedirect> },
      { path: '/login', element: <LoginScreen /> },
      { path: '/register', element: <RegisterScreen /> },
      { path: '/forgot-password', element: <ForgotPasswordScreen /> },
      { path: '/reset-password', element: <ResetPasswordScreen /> },
      { path: '/settings', element: guarded(<SettingsScreen />) },
      { path: '/read/:bookId', element: guarded(<ReaderScreen />) },
      { path: '/books/:bookId/settings', element: guarded(<BookSettingsScreen />) },
      { path: '/vocabulary', element: guarded(<VocabularyScreen />) },
      { path: '/vocabulary/:bookId', element: guarded(<VocabularyScreen />) },
      { path: '/review', element: guarded(<ReviewScreen />) },
    ],
  },
];

export function createRouter() {
  return createBrowserRouter(routes);
}
