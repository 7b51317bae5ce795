import type { DialogProps } from '@mui/material/Dialog';

/** The modal look shared with the install dialog: 600 px wide at most, below the toasts. */
export const dialogLook: Partial<DialogProps> = {
  fullWidth: true,
  maxWidth: 'sm',
  sx: { zIndex: 1000 },
  slotProps: { paper: { sx: { bgcolor: '#222222', borderRadius: '10px' } } },
};
