import { Alignment, Fit, Layout, Rive, RuntimeLoader } from '@rive-app/canvas-lite';
import playerModuleUrl from '@rive-app/canvas-lite/rive_fallback.wasm?url';

// The player's build without WebAssembly's vector instructions: the engine
// offers them only with its compilers, which the app's web process runs
// without, and there the player's default build does not even compile.
// The module is one of our own assets; with no fallback address the runtime
// never reaches out to the network for it.
RuntimeLoader.setWasmUrl(playerModuleUrl);
RuntimeLoader.setWasmFallbackUrl(null);

export const logoAnimationUrl = '/Orvane_Logo_Anim_1.0.riv';
export const logoStateMachine = 'State Machine 1';

export interface LogoPlayer {
  /** Resumes the state machine; a finished timeline is not restarted. */
  play(): void;
  cleanup(): void;
}

/**
 * Starts the logo animation on `canvas`. Any failure leaves the canvas blank:
 * the splash is then the dark backdrop alone, and nobody is told.
 */
export function createLogoPlayer(canvas: HTMLCanvasElement): LogoPlayer {
  let rive: Rive | null = null;
  try {
    const player = new Rive({
      src: logoAnimationUrl,
      canvas,
      stateMachine: logoStateMachine,
      autoplay: true,
      layout: new Layout({ fit: Fit.FitWidth, alignment: Alignment.Center }),
      onLoad: () => player.resizeDrawingSurfaceToCanvas(),
      onLoadError: (event) => console.error('The logo animation did not load:', event.data),
    });
    rive = player;
  } catch (error) {
    console.error('The logo animation player did not start:', error);
  }
  return {
    play() {
      rive?.play(logoStateMachine);
    },
    cleanup() {
      rive?.cleanup();
      rive = null;
    },
  };
}
