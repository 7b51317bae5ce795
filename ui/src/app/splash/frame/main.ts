// The logo animation's own document: the player's runtime and its
// WebAssembly memory live here, and go with the frame when the splash
// throws it away.
import { createLogoPlayer } from '../logoPlayer';
import type { LogoFrameWindow } from '../logoFrame';
import './frame.css';

const canvas = document.querySelector('canvas');
if (canvas) {
  (window as Window & LogoFrameWindow).logoPlayer = createLogoPlayer(canvas);
}
