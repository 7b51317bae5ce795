import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import { ConfirmAbortButtons } from '../../shared/dialog/ConfirmAbortButtons';
import { dialogLook } from '../../shared/dialog/dialogLook';
import { colours } from '../../shared/theme/colours';

export interface ReconnectDialogProps {
  open: boolean;
  /** The folder chosen so far; empty until one has been picked. */
  folder: string;
  onSelectPath(): void;
  onSetPath(): void;
  /** "Abort", Escape and a click on the backdrop all land here. */
  onClose(): void;
}

export function ReconnectDialog({
  open,
  folder,
  onSelectPath,
  onSetPath,
  onClose,
}: ReconnectDialogProps) {
  return (
    <Dialog {...dialogLook} open={open} onClose={onClose} aria-labelledby="reconnect-dialog-title">
      <DialogTitle id="reconnect-dialog-title">Reconnect Asset Folder</DialogTitle>
      <DialogContent>
        <Box sx={{ display: 'flex', alignItems: 'center', gap: '8px', my: '16px' }}>
          <Button
            variant="contained"
            sx={{ width: '130px', flex: 'none' }}
            onClick={onSelectPath}
          >
            Select Path
          </Button>
          <Box component="span" sx={{ color: colours.light, wordBreak: 'break-all' }}>
            {folder}
          </Box>
        </Box>
        {folder !== '' && (
          <ConfirmAbortButtons confirmLabel="Set Path" onConfirm={onSetPath} onAbort={onClose} />
        )}
      </DialogContent>
    </Dialog>
  );
}
