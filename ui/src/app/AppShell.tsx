import { useEffect, useState } from 'react';
import { MainLayout } from './MainLayout';
import { Splash } from './splash/Splash';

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
      {layoutShown && <MainLayout />}
      <Splash visible={splashVisible} />
    </>
  );
}
