import Box from '@mui/material/Box';
import Fade from '@mui/material/Fade';
import { useTheme } from '@mui/material/styles';
import { useEffect, useRef } from 'react';
import { createLogoPlayer, type LogoPlayer } from './logoPlayer';

/** Length of the fade from opaque to hidden. */
export const splashFadeMs = 1000;

export interface SplashProps {
  /** False starts the fade; the splash stays mounted, hidden, afterwards. */
  visible: boolean;
}

export function Splash({ visible }: SplashProps) {
  const theme = useTheme();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const playerRef = useRef<LogoPlayer | null>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) {
      return;
    }
    const player = createLogoPlayer(canvas);
    playerRef.current = player;
    return () => {
      player.cleanup();
      playerRef.current = null;
    };
  }, []);

  // Fade hides the element once it has faded out, so from then on the
  // layout underneath receives every click. The hidden animation would keep
  // its frame loop and drawing buffers for the life of the page, so the
  // player is let go as soon as nobody can see it.
  return (
    <Fade
      in={visible}
      appear={false}
      timeout={splashFadeMs}
      easing={theme.transitions.easing.easeInOut}
      onExited={() => {
        playerRef.current?.cleanup();
        playerRef.current = null;
      }}
    >
      <Box
        data-testid="splash"
        sx={{
          position: 'fixed',
          inset: 0,
          zIndex: 1201,
          bgcolor: '#0d0d0d',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        <Box
          data-testid="splash-animation"
          sx={{ width: '25vw', height: '25vh' }}
          onPointerEnter={() => playerRef.current?.play()}
        >
          <canvas ref={canvasRef} style={{ width: '100%', height: '100%', display: 'block' }} />
        </Box>
      </Box>
    </Fade>
  );
}
