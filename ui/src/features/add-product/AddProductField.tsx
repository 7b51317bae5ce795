import Backdrop from '@mui/material/Backdrop';
import CircularProgress from '@mui/material/CircularProgress';
import IconButton from '@mui/material/IconButton';
import InputAdornment from '@mui/material/InputAdornment';
import TextField from '@mui/material/TextField';
import { useState } from 'react';
import { productServiceUrl } from '../../app/config';
import { useDialogOpening } from '../../app/dialog/useDialogOpening';
import { useLibrary, type ProductEntry } from '../../app/library/useLibrary';
import { useToast } from '../../app/toast/useToast';
import { pickFolder } from '../../native';
import { InstallDialog } from './InstallDialog';
import { lookupProduct } from './lookupProduct';
import { PlusIcon } from './PlusIcon';

export const lookupFailedText = 'Failed to validate product key';
export const notSingleProductText = 'No single product was found for this code';
export const noFolderText = 'Select a path before installing';

export type AddProductFieldProps = Record<string, never>;

const plainWhiteBar = {
  '& .MuiOutlinedInput-root': { bgcolor: 'white', borderRadius: '4px' },
  '& .MuiOutlinedInput-input': { padding: '10px 14px' },
  '& .MuiOutlinedInput-notchedOutline, & .MuiOutlinedInput-root:hover .MuiOutlinedInput-notchedOutline, & .MuiOutlinedInput-root.Mui-focused .MuiOutlinedInput-notchedOutline':
    { borderColor: 'transparent' },
};

export function AddProductField() {
  const { AddProductWithCode } = useLibrary();
  const { setToastMessage } = useToast();
  const [code, setCode] = useState('');
  const [product, setProduct] = useState<ProductEntry>({} as ProductEntry);
  const dialog = useDialogOpening();
  const [busy, setBusy] = useState(false);
  const [folder, setFolder] = useState('');

  const lookUp = async () => {
    // The backdrop stops the pointer; this stops the keyboard.
    if (busy) {
      return;
    }
    setBusy(true);
    const outcome = await lookupProduct(productServiceUrl, code);
    if (outcome.kind === 'found') {
      setProduct(outcome.product);
      dialog.show();
    } else {
      setToastMessage(outcome.kind === 'failed' ? lookupFailedText : notSingleProductText, 'warn');
    }
    setBusy(false);
  };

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
    closeDialog();
    AddProductWithCode(code, product, folder);
  });

  return (
    <>
      <TextField
        fullWidth
        variant="outlined"
        placeholder="Add a product code"
        value={code}
        onChange={(event) => setCode(event.target.value)}
        sx={plainWhiteBar}
        slotProps={{
          htmlInput: { 'aria-label': 'Product code' },
          input: {
            endAdornment: (
              <InputAdornment position="end">
                <IconButton
                  edge="end"
                  aria-label="Add product"
                  sx={{ color: '#222222' }}
                  onClick={() => void lookUp()}
                >
                  <PlusIcon fontSize="inherit" />
                </IconButton>
              </InputAdornment>
            ),
          },
        }}
      />
      <Backdrop open={busy} sx={{ zIndex: 1201, color: '#fff' }}>
        <CircularProgress color="inherit" aria-label="Looking up the product code" />
      </Backdrop>
      <InstallDialog
        open={dialog.open}
        productName={typeof product.name === 'string' ? product.name : ''}
        folder={folder}
        onSelectPath={selectPath}
        onDownload={download}
        onClose={closeDialog}
      />
    </>
  );
}
