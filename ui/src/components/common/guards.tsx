import { useEffect, type ReactNode } from 'react';
import { Navigate, useLocation } from 'react-router-dom';
import { useAuthStore } from '../../stores/useAuthStore';

/** Asks for the current user whenever the guarded screen is shown without one. */
function useAuthProbe() {
  const user = useAuthStore((s) => s.user);
  const loading = useAuthStore((s) => s.loading);
  const fetchUser = useAuthStore((s) => s.fetchUser);
  useEffect(() => {
    if (!user) void fetchUser();
  }, [user, fetchUser]);
  return { user, loading };
}

/** "/": the home screen for a signed-in user, otherwise the sign-in screen. */
export function RootRedirect({ children }: { children: ReactNode }) {
  const { user, loading } = useAuthProbe();
  if (loading) return null;
  if (!user) return <Navigate to="/login" replace />;
  return <>{children}</>;
}

/** A screen that needs a signed-in user; the requested location is kept for after sign-in. */
export function RequireAuth({ children }: { children: ReactNode }) {
  const { user, loading } = useAuthProbe();
  const location = useLocation();
  if (loading) return null;
  if (!user) return <Navigate to="/login" replace state={{ from: location }} />;
  return <>{children}</>;
}
