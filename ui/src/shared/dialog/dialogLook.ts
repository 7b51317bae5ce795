import type { DialogProps } from '@mui/material/Dialog';
import { colours } from '../theme/colours';

/** The look of every modal dialog of the page: 600 px wide at most, below the toasts. */
export const dialogLook: Partial<DialogProps> = {
  fullWidth: true,
  maxWidth: 'sm',
  sx: { zIndex: 1000 },
  slotProps: { paper: { sx: { bgcolor: colours.surface, borderRadius: '10px' } } },
};
