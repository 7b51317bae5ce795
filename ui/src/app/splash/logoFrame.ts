import type { LogoPlayer } from './logoPlayer';

/** The document that plays the logo animation inside the splash. */
export const logoFrameUrl = '/splash.html';

/** What the frame's script leaves on its window for the splash to reach. */
export interface LogoFrameWindow {
  logoPlayer?: LogoPlayer;
}

/** The frame's player, once the frame's script has started one. */
export function framePlayer(frame: HTMLIFrameElement | null): LogoPlayer | undefined {
  return (frame?.contentWindow as (Window & LogoFrameWindow) | null | undefined)?.logoPlayer;
}
