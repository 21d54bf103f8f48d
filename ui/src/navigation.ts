// Moving between screens inside the loaded interface. The router registers itself at start;
// until then (and outside the window, in tests) a move loads the address afresh.

type Navigate = (path: string) => void;

let inApp: Navigate | null = null;

/** Called once by the entry script with the router's own navigation. */
export function registerNavigation(navigate: Navigate | null): void {
  inApp = navigate;
}

/** Shows the screen at `path` without starting the interface again. */
export function goTo(path: string): void {
  if (inApp) inApp(path);
  else window.location.assign(path);
}
