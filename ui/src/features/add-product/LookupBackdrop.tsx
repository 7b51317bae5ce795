import Backdrop from '@mui/material/Backdrop';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import { useEffect, useRef } from 'react';
import { colours } from '../../shared/theme/colours';

export interface LookupBackdropProps {
  open: boolean;
  /** The "Cancel" button and Escape both land here. */
  onCancel(): void;
}

/**
 * Dims the window while a product code is looked up. Only the spinner and its
 * "Cancel" take the pointer: the dimmed page below stays usable, so running
 * downloads can still be cancelled; the add button itself is disabled.
 */
export function LookupBackdrop({ open, onCancel }: LookupBackdropProps) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const onCancelRef = useRef(onCancel);
  useEffect(() => {
    onCancelRef.current = onCancel;
  }, [onCancel]);

  useEffect(() => {
    if (!open) return;
    // Focus goes inside the spinner's panel, so a keyboard user is where the
    // only action is, and a screen reader hears the status.
    cancelRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onCancelRef.current();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open]);

  // Unmounted once faded out: a hidden spinner still spins, and the web
  // process would redraw it sixty times a second for as long as the app idles.
  return (
    <Backdrop open={open} unmountOnExit sx={{ zIndex: 1201, color: colours.white, pointerEvents: 'none' }}>
      <Box
        role="status"
        aria-label="Looking up the product code"
        sx={{ pointerEvents: 'auto', display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 2 }}
      >
        <CircularProgress color="inherit" aria-label="Looking up the product code" />
        <Button
          ref={cancelRef}
          variant="contained"
          onClick={onCancel}
          sx={{ '&:focus-visible': { outline: `2px solid ${colours.light}`, outlineOffset: '2px' } }}
        >
          Cancel
        </Button>
      </Box>
    </Backdrop>
  );
}
