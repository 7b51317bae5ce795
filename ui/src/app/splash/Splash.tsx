import Box from '@mui/material/Box';
import Fade from '@mui/material/Fade';
import { useTheme } from '@mui/material/styles';
import { useRef, useState } from 'react';
import { framePlayer, logoFrameUrl } from './logoFrame';
import { colours } from '../../shared/theme/colours';

/** Length of the fade from opaque to hidden. */
export const splashFadeMs = 1000;

export interface SplashProps {
  /** False starts the fade; the splash stays mounted, hidden, afterwards. */
  visible: boolean;
}

export function Splash({ visible }: SplashProps) {
  const theme = useTheme();
  const frameRef = useRef<HTMLIFrameElement>(null);
  const [frameKept, setFrameKept] = useState(true);

  // The animation plays in a frame of its own. Fade hides the element once
  // it has faded out, so from then on the layout underneath receives every
  // click; the frame is then thrown away, and with it the player's runtime,
  // its WebAssembly memory and its drawing buffers, which the page would
  // otherwise keep for its whole life. The frame lets the pointer through to
  // the box, so that entering the box resumes the animation.
  return (
    <Fade
      in={visible}
      appear={false}
      timeout={splashFadeMs}
      easing={theme.transitions.easing.easeInOut}
      onExited={() => setFrameKept(false)}
    >
      <Box
        data-testid="splash"
        sx={{
          position: 'fixed',
          inset: 0,
          zIndex: 1201,
          bgcolor: colours.ink,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        <Box
          data-testid="splash-animation"
          sx={{ width: '25vw', height: '25vh' }}
          onPointerEnter={() => framePlayer(frameRef.current)?.play()}
        >
          {frameKept && (
            <iframe
              ref={frameRef}
              src={logoFrameUrl}
              title="Logo animation"
              aria-hidden
              tabIndex={-1}
              style={{ border: 0, width: '100%', height: '100%', display: 'block', pointerEvents: 'none' }}
            />
          )}
        </Box>
      </Box>
    </Fade>
  );
}
