import Box from '@mui/material/Box';
import Checkbox from '@mui/material/Checkbox';
import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import FormControlLabel from '@mui/material/FormControlLabel';
import { ConfirmAbortButtons } from '../../shared/dialog/ConfirmAbortButtons';
import { dialogLook } from '../../shared/dialog/dialogLook';
import { colours } from '../../shared/theme/colours';

export interface RemoveDialogProps {
  open: boolean;
  productName: string;
  /** The record's folder, exactly as a removal with the box checked sends it. */
  folder: string;
  /** Whether the installation's folder goes from disk as well. */
  deleteFiles: boolean;
  onDeleteFilesChange(deleteFiles: boolean): void;
  onDelete(): void;
  /** "Abort", Escape and a click on the backdrop all land here. */
  onClose(): void;
}

export function RemoveDialog({
  open,
  productName,
  folder,
  deleteFiles,
  onDeleteFilesChange,
  onDelete,
  onClose,
}: RemoveDialogProps) {
  return (
    <Dialog {...dialogLook} open={open} onClose={onClose} aria-labelledby="remove-dialog-title">
      <DialogTitle id="remove-dialog-title">Remove Installation</DialogTitle>
      <DialogContent>
        <Box component="p" sx={{ m: 0, color: colours.light, fontWeight: 'bold' }}>
          {productName}
        </Box>
        <Box component="p" sx={{ m: 0, mt: '4px', color: colours.muted, wordBreak: 'break-all' }}>
          {folder}
        </Box>
        <FormControlLabel
          label="Delete the referenced Folder"
          control={
            <Checkbox
              checked={deleteFiles}
              onChange={(event) => onDeleteFilesChange(event.target.checked)}
              sx={{ color: colours.light }}
            />
          }
        />
        <ConfirmAbortButtons confirmLabel="Delete" onConfirm={onDelete} onAbort={onClose} />
      </DialogContent>
    </Dialog>
  );
}
