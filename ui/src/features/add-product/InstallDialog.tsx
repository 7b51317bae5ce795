import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { dialogLook } from '../../shared/dialog/dialogLook';
import { colours } from '../../shared/theme/colours';

export interface InstallDialogProps {
  open: boolean;
  productName: string;
  folder: string;
  /**
   * Where the product is installed already, when the dialog asks whether to
   * install another copy; null otherwise.
   */
  installedAt: string | null;
  onSelectPath(): void;
  onDownload(): void;
  /** Abort, Escape and a click on the backdrop all land here. */
  onClose(): void;
}

const actionWidth = '130px';
const actionText = colours.ink;

export function InstallDialog({
  open,
  productName,
  folder,
  installedAt,
  onSelectPath,
  onDownload,
  onClose,
}: InstallDialogProps) {
  return (
    // Below the toasts, so a warning raised from the dialog shows above it.
    <Dialog {...dialogLook} open={open} onClose={onClose} aria-labelledby="install-dialog-title">
      <DialogTitle id="install-dialog-title">{productName}</DialogTitle>
      <DialogContent>
        {installedAt === null ? (
          <Box sx={{ display: 'flex', alignItems: 'center', gap: '8px', my: '16px' }}>
            <Button variant="contained" sx={{ width: actionWidth, flex: 'none' }} onClick={onSelectPath}>
              Select Path
            </Button>
            <Typography variant="body1" data-testid="install-folder" sx={{ wordBreak: 'break-all' }}>
              {folder}
            </Typography>
          </Box>
        ) : (
          <Typography variant="body1" role="alert" sx={{ my: '16px', wordBreak: 'break-word' }}>
            {productName} is installed in {installedAt}. Install another copy?
          </Typography>
        )}
        <Box>
          <Button
            variant="contained"
            sx={{ width: actionWidth, mr: '8px', bgcolor: colours.confirm, color: actionText }}
            // The second click of a double click on "Download" would answer
            // the question it has just raised; only a click of its own does.
            onClick={(event) => {
              if (installedAt !== null && event.detail > 1) return;
              onDownload();
            }}
          >
            Download
          </Button>
          <Button
            variant="contained"
            sx={{ width: actionWidth, bgcolor: colours.abort, color: actionText }}
            onClick={onClose}
          >
            Abort
          </Button>
        </Box>
      </DialogContent>
    </Dialog>
  );
}
