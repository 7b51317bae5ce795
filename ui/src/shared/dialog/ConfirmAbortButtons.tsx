import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import { colours } from '../theme/colours';

export interface ConfirmAbortButtonsProps {
  confirmLabel: string;
  /** "Abort" unless given. */
  abortLabel?: string;
  onConfirm(): void;
  onAbort(): void;
}

const actionWidth = '130px';

/** The green confirming button and the red "Abort" at the foot of a dialog. */
export function ConfirmAbortButtons({ confirmLabel, abortLabel = 'Abort', onConfirm, onAbort }: ConfirmAbortButtonsProps) {
  return (
    <Box>
      <Button
        variant="contained"
        sx={{ width: actionWidth, mr: '8px', bgcolor: colours.confirm }}
        onClick={onConfirm}
      >
        {confirmLabel}
      </Button>
      <Button variant="contained" sx={{ minWidth: actionWidth, bgcolor: colours.abort }} onClick={onAbort}>
        {abortLabel}
      </Button>
    </Box>
  );
}
