import { lazy, Suspense, useEffect, useState } from 'react';
import { Splash } from './splash/Splash';

// The first paint needs the splash only: the layout, with the toolkit
// components that only it uses, loads from the moment the page starts, while
// the splash plays, and is ready long before it is shown.
const layoutLoaded = import('./DeferredLayout');
const DeferredLayout = lazy(() => layoutLoaded);

/** Resolves once the layout's code has loaded. */
export function preloadLayout(): Promise<unknown> {
  return layoutLoaded;
}

/** The layout is rendered under the still opaque splash... */
export const layoutDelayMs = 1000;
/** ...which starts fading a little later, so the first paint is hidden. */
export const splashFadeDelayMs = 1250;

export function AppShell() {
  const [layoutShown, setLayoutShown] = useState(false);
  const [splashVisible, setSplashVisible] = useState(true);

  useEffect(() => {
    const layoutTimer = setTimeout(() => setLayoutShown(true), layoutDelayMs);
    const fadeTimer = setTimeout(() => setSplashVisible(false), splashFadeDelayMs);
    return () => {
      clearTimeout(layoutTimer);
      clearTimeout(fadeTimer);
    };
  }, []);

  return (
    <>
      <Suspense fallback={null}>
        <DeferredLayout shown={layoutShown} />
      </Suspense>
      <Splash visible={splashVisible} />
    </>
  );
}
