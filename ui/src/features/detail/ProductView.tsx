import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Grid from '@mui/material/Grid';
import IconButton from '@mui/material/IconButton';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { eulaUrl, termsUrl } from '../../shared/config';
import { useDialogOpening } from '../../shared/dialog/useDialogOpening';
import { describeOpenFailure } from '../../shared/failures/installFailure';
import { useLibraryShelf } from '../../shared/library/useLibrary';
import { useToast } from '../../shared/toast/useToast';
import { CategoryChip } from '../../shared/product/CategoryChip';
import { useCover } from '../../shared/product/useCover';
import {
  changeInstallPath,
  deleteInstallation,
  openFolder,
  openUrl,
  pickFolder,
  verifyInstallation,
  type InstalledProduct,
  type VerifyOutcome,
} from '../../native';
import { DeleteForeverIcon } from './DeleteForeverIcon';
import { ReconnectDialog } from './ReconnectDialog';
import { reloadPage } from './reloadPage';
import { RemoveDialog } from './RemoveDialog';
import { VerifyReport } from './VerifyReport';
import { colours } from '../../shared/theme/colours';

export interface ProductViewProps {
  product: InstalledProduct;
}

/** Between the size and the specs: spaces around a bullet, held apart by no-break spaces. */
const specsSeparator = ' \u00a0 • \u00a0 ';

/** The vendor's legal documents, opened in the default browser. */
const documents = [
  ['BULA', termsUrl],
  ['EULA', eulaUrl],
] as const;

// The user is told nothing about these; the console keeps the reason.
function logFailure(what: string) {
  return (error: unknown) => console.error(`${what} failed:`, error);
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function ProductView({ product }: ProductViewProps) {
  const { isValid, refresh, repairProduct } = useLibraryShelf();
  const { setToastMessage } = useToast();
  // Without a word on its failure, "Open" would seem to do nothing.
  const tellOpenFailure = (error: unknown) => {
    const technical = errorText(error);
    console.error('Opening the folder failed:', technical);
    const failure = describeOpenFailure(product.product_name, technical);
    setToastMessage(failure.sentence, 'error', failure.details);
  };
  const cover = useCover(product.image_path);
  const reconnectDialog = useDialogOpening();
  const removeDialog = useDialogOpening();
  const [folder, setFolder] = useState('');
  const [deleteFiles, setDeleteFiles] = useState(true);
  const [verifying, setVerifying] = useState(false);
  // The last verification, when it found damaged files.
  const [damage, setDamage] = useState<VerifyOutcome | null>(null);

  // Every way out of either dialog lands here. The box keeps what the user
  // chose while the dialog fades out and is checked again at the next opening.
  const closeDialogs = () => {
    reconnectDialog.hide();
    removeDialog.hide();
  };

  const openRemoveDialog = () => {
    setDeleteFiles(true);
    removeDialog.show();
  };

  const selectPath = reconnectDialog.whileOpen(() => {
    pickFolder()
      .then((picked) => {
        if (typeof picked === 'string' && picked !== '') setFolder(picked);
      })
      .catch(logFailure('The folder picker'));
  });

  const setPath = reconnectDialog.whileOpen(() => {
    const params = { productKey: product.product_key, newInstallPath: folder };
    closeDialogs();
    // A folder that does not hold the product is refused with what was expected.
    changeInstallPath(params).then(refresh, (error: unknown) =>
      setToastMessage(errorText(error), 'warn'),
    );
  });

  const remove = removeDialog.whileOpen(() => {
    const params = {
      installPath: product.install_path,
      product_key: product.product_key,
      delete_files: deleteFiles,
    };
    closeDialogs();
    // Files that stayed are told, and the page stays so the user can read it.
    // A refusal (a job writes into the folder) is told too: the files are
    // all still there.
    deleteInstallation(params).then(
      (kept) => {
        if (kept) {
          setToastMessage(kept, 'warn');
          refresh();
        } else {
          reloadPage();
        }
      },
      (error: unknown) => {
        logFailure('Removing the installation')(error);
        setToastMessage(errorText(error), 'error');
      },
    );
  });

  const verify = () => {
    if (verifying) return;
    setVerifying(true);
    verifyInstallation(product.product_key)
      .then(
        (outcome) => {
          const intact = outcome.damaged.length === 0;
          setDamage(intact ? null : outcome);
          setToastMessage(outcome.message, intact ? 'success' : 'warn');
        },
        (error: unknown) => setToastMessage(errorText(error), 'error'),
      )
      .finally(() => setVerifying(false));
  };

  // The repair runs as a job with its own card; a later "Verify" tells how it went.
  const repair = () => {
    setDamage(null);
    repairProduct(product.product_key, { name: product.product_name, tag: product.tag, size: product.size });
  };

  return (
    <Box
      sx={{
        width: '100%',
        height: '100%',
        boxSizing: 'border-box',
        bgcolor: colours.pane,
        color: colours.white,
        borderRadius: '16px',
        padding: '32px',
      }}
    >
      <Grid container columns={12} spacing={4}>
        <Grid size={4}>
          <Box sx={{ bgcolor: 'transparent' }}>
            {cover ? (
              <Box
                component="img"
                src={cover}
                alt={product.product_name}
                sx={{ width: '100%', height: '100%' }}
              />
            ) : (
              <p>Loading image...</p>
            )}
          </Box>
        </Grid>
        <Grid size={8}>
          {/* Drawn as the theme's h6, ranked under the page's one heading. */}
          <Typography variant="h6" component="h2" gutterBottom>
            {product.product_name}
          </Typography>
          <Box sx={{ fontSize: 14, color: colours.specs }}>
            {product.size}
            {specsSeparator}
            {product.specs}
          </Box>
          <Box sx={{ mt: 1 }}>
            <CategoryChip tag={product.tag} />
          </Box>
          <Box sx={{ fontSize: 14, mt: 2 }}>
            <b>Release Date:</b> {product.release_date}
          </Box>
          <Typography variant="body2" sx={{ lineHeight: 1.6, mt: 2 }}>
            {product.description}
          </Typography>
          <Box sx={{ display: 'flex', mt: 3, gap: 2 }}>
            {isValid(product.product_key) ? (
              <Button
                variant="contained"
                onClick={() => openFolder(product.install_path).catch(tellOpenFailure)}
              >
                Open
              </Button>
            ) : (
              <Button variant="contained" onClick={reconnectDialog.show}>
                Search
              </Button>
            )}
            <Button sx={{ color: colours.muted }} disabled={verifying} onClick={verify}>
              {verifying ? 'Verifying...' : 'Verify'}
            </Button>
            {documents.map(([label, url]) => (
              <Button
                key={label}
                sx={{ color: colours.muted }}
                onClick={() => openUrl(url).catch(logFailure(`Opening ${url}`))}
              >
                {label}
              </Button>
            ))}
            <IconButton aria-label="Remove installation" onClick={openRemoveDialog}>
              <DeleteForeverIcon sx={{ fill: colours.abort }} />
            </IconButton>
          </Box>
          {damage && <VerifyReport outcome={damage} onRepair={repair} />}
        </Grid>
      </Grid>
      <ReconnectDialog
        open={reconnectDialog.open}
        productName={product.product_name}
        expectedFolder={product.install_path}
        folder={folder}
        onSelectPath={selectPath}
        onSetPath={setPath}
        onClose={closeDialogs}
      />
      <RemoveDialog
        open={removeDialog.open}
        productName={product.product_name}
        folder={product.install_path}
        deleteFiles={deleteFiles}
        onDeleteFilesChange={removeDialog.whileOpen(setDeleteFiles)}
        onDelete={remove}
        onClose={closeDialogs}
      />
    </Box>
  );
}
