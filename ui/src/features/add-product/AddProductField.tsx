import IconButton from '@mui/material/IconButton';
import InputAdornment from '@mui/material/InputAdornment';
import TextField from '@mui/material/TextField';
import { useRef, useState } from 'react';
import { productServiceUrl } from '../../shared/config';
import { useDialogOpening } from '../../shared/dialog/useDialogOpening';
import { useLibraryShelf, type ProductEntry } from '../../shared/library/useLibrary';
import { useToast } from '../../shared/toast/useToast';
import { pickFolder } from '../../native';
import { InstallDialog } from './InstallDialog';
import { downloadUnderWay, underWayText } from './downloadUnderWay';
import { installedCopy } from './installedCopy';
import { LookupBackdrop } from './LookupBackdrop';
import { lookupProduct } from './lookupProduct';
import { PlusIcon } from './PlusIcon';
import { colours } from '../../shared/theme/colours';

export const lookupFailedText = 'Failed to validate product key';
export const notSingleProductText = 'No single product was found for this code';
export const noFolderText = 'Select a path before installing';

export type AddProductFieldProps = Record<string, never>;

const plainWhiteBar = {
  '& .MuiOutlinedInput-root': { bgcolor: colours.white, borderRadius: '4px' },
  '& .MuiOutlinedInput-input': { padding: '10px 14px' },
  '& .MuiOutlinedInput-notchedOutline, & .MuiOutlinedInput-root:hover .MuiOutlinedInput-notchedOutline, & .MuiOutlinedInput-root.Mui-focused .MuiOutlinedInput-notchedOutline':
    { borderColor: 'transparent' },
  // The outline stays transparent; a ring outside the bar shows where the keyboard is.
  '& .MuiOutlinedInput-root.Mui-focused': { outline: `2px solid ${colours.focusRing}`, outlineOffset: '2px' },
};

export function AddProductField() {
  // The downloads are read when asked, not subscribed to: the field is not
  // redrawn with every step of a download.
  const { addProductWithCode, library, currentDownloads } = useLibraryShelf();
  const { setToastMessage } = useToast();
  const [code, setCode] = useState('');
  const [product, setProduct] = useState<ProductEntry>({} as ProductEntry);
  const dialog = useDialogOpening();
  const [busy, setBusy] = useState(false);
  const [folder, setFolder] = useState('');
  // Where the found product is installed already, while the dialog asks
  // whether to install another copy; null otherwise.
  const [copyOf, setCopyOf] = useState<string | null>(null);
  const lookupStop = useRef<AbortController | null>(null);
  const fieldRef = useRef<HTMLInputElement>(null);
  // Codes are pasted from mails and shops, often with spaces or a line break around.
  const trimmedCode = code.trim();

  const lookUp = async () => {
    // The add button is disabled while a look-up runs; this stops a key
    // press that arrives before the next render.
    if (lookupStop.current || trimmedCode === '') {
      return;
    }
    const stop = new AbortController();
    lookupStop.current = stop;
    setBusy(true);
    const outcome = await lookupProduct(productServiceUrl, trimmedCode, stop.signal);
    lookupStop.current = null;
    setBusy(false);
    // Focus leaves the backdrop's "Cancel" for the field, which the dialog
    // also gives it back to when it closes.
    fieldRef.current?.focus();
    if (outcome.kind === 'cancelled') {
      return;
    }
    if (outcome.kind === 'found') {
      // A second job would only be refused, or fight the first over its folder.
      const underWay = downloadUnderWay(currentDownloads(), trimmedCode, outcome.product);
      if (underWay) {
        setToastMessage(underWayText(underWay), 'warn');
        return;
      }
      setProduct(outcome.product);
      setCopyOf(null);
      dialog.show();
    } else {
      setToastMessage(outcome.kind === 'failed' ? lookupFailedText : notSingleProductText, 'warn');
    }
  };

  const cancelLookUp = () => lookupStop.current?.abort();

  const closeDialog = () => {
    dialog.hide();
    setFolder('');
    setCode('');
  };

  const selectPath = dialog.whileOpen(() => {
    pickFolder()
      .then((picked) => {
        if (picked) {
          setFolder(picked);
        }
      })
      .catch((error: unknown) => console.error('Folder picker failed:', error));
  });

  // Runs once: closing the dialog spends it, so a second click while the
  // dialog fades out starts nothing and warns of nothing.
  const download = dialog.whileOpen(() => {
    if (!folder) {
      setToastMessage(noFolderText, 'warn');
      return;
    }
    const underWay = downloadUnderWay(currentDownloads(), trimmedCode, product);
    if (underWay) {
      // A job from before a reload may have reported itself while the dialog was open.
      closeDialog();
      setToastMessage(underWayText(underWay), 'warn');
      return;
    }
    const installed = installedCopy(library, product);
    if (installed && copyOf === null) {
      setCopyOf(installed.install_path);
      return;
    }
    closeDialog();
    addProductWithCode(trimmedCode, product, folder);
  });

  return (
    <>
      <TextField
        fullWidth
        variant="outlined"
        placeholder="Add a product code"
        value={code}
        inputRef={fieldRef}
        onChange={(event) => setCode(event.target.value)}
        sx={plainWhiteBar}
        slotProps={{
          // Read-only rather than disabled while a look-up runs, so it can
          // take the focus back from the backdrop at once.
          htmlInput: { 'aria-label': 'Product code', readOnly: busy },
          input: {
            endAdornment: (
              <InputAdornment position="end">
                <IconButton
                  edge="end"
                  aria-label="Add product"
                  disabled={busy || trimmedCode === ''}
                  sx={{
                    color: colours.surface,
                    '&.Mui-disabled': { color: colours.disabledOnWhite },
                    '&:focus-visible': { outline: `2px solid ${colours.focusOnWhite}` },
                  }}
                  onClick={() => void lookUp()}
                >
                  <PlusIcon fontSize="inherit" />
                </IconButton>
              </InputAdornment>
            ),
          },
        }}
      />
      <LookupBackdrop open={busy} onCancel={cancelLookUp} />
      <InstallDialog
        open={dialog.open}
        productName={typeof product.name === 'string' ? product.name : ''}
        folder={folder}
        installedAt={copyOf}
        onSelectPath={selectPath}
        onDownload={download}
        onClose={closeDialog}
      />
    </>
  );
}
