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
  productName: string;
  /** The folder the library records for the product, where it was expected. */
  expectedFolder: string;
  /** The folder chosen so far; empty until one has been picked. */
  folder: string;
  onSelectPath(): void;
  onSetPath(): void;
  /** "Abort", Escape and a click on the backdrop all land here. */
  onClose(): void;
}

function expectedText(productName: string, expectedFolder: string): string {
  return `${productName} was installed in ${expectedFolder}, which cannot be found. Select the folder that holds it now.`;
}

export function ReconnectDialog({
  open,
  productName,
  expectedFolder,
  folder,
  onSelectPath,
  onSetPath,
  onClose,
}: ReconnectDialogProps) {
  return (
    <Dialog
      {...dialogLook}
      open={open}
      onClose={onClose}
      aria-labelledby="reconnect-dialog-title"
      aria-describedby="reconnect-dialog-expected"
    >
      <DialogTitle id="reconnect-dialog-title">Reconnect Asset Folder</DialogTitle>
      <DialogContent>
        {/* Says what to look for before the user opens the folder picker. */}
        <Box component="p" id="reconnect-dialog-expected" sx={{ m: 0, color: colours.light, wordBreak: 'break-word' }}>
          {expectedText(productName, expectedFolder)}
        </Box>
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
