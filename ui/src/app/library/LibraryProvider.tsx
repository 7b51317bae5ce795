import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  cancelDownload,
  downloadProduct,
  getLibrary,
  listen,
  validatePath,
  type DoneAddingProductPayload,
  type DownloadProgressPayload,
} from '../../native';
import { describeInstallFailure } from '../failures/installFailure';
import { useToast } from '../toast/useToast';
import { progressedEntry, startedEntry, withoutEntry } from './downloadEntries';
import { LibraryContext } from './LibraryContext';
import { parseLibrary } from './parseLibrary';
import type { DownloadEntry, Library, LibraryState, ProductEntry } from './types';

/** How often every installed folder is tested again. */
export const validityPollMs = 2000;

export interface LibraryProviderProps {
  children?: ReactNode;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function LibraryProvider({ children }: LibraryProviderProps) {
  const { setToastMessage } = useToast();
  const [library, setLibrary] = useState<Library>({});
  const [libraryLoaded, setLibraryLoaded] = useState(false);
  const [downloading, setDownloading] = useState<Record<string, DownloadEntry>>({});
  const [validity, setValidity] = useState<Record<string, boolean>>({});
  // The poll reads the library through this ref so that a tick always tests
  // the latest library, not the one its timer was created with.
  const libraryRef = useRef<Library>({});
  // Downloads started here whose completion event has not arrived yet; a
  // failed reply reports only those, so no failure is shown twice.
  const awaitingCompletion = useRef(new Set<string>());
  // Downloads the user cancelled, with the product name their card shows:
  // their failed reply is the cancel, told once as a warning.
  const cancelling = useRef(new Map<string, string>());
  const downloadingRef = useRef<Record<string, DownloadEntry>>({});
  downloadingRef.current = downloading;

  const Refresh = useCallback(() => {
    getLibrary()
      .then((text) => {
        const loaded = parseLibrary(text);
        libraryRef.current = loaded;
        setLibrary(loaded);
        setLibraryLoaded(true);
      })
      .catch((error: unknown) => console.error('Library load failed:', error));
  }, []);

  const AddProductWithCode = useCallback(
    (code: string, product: ProductEntry, installDir: string) => {
      const downloadId = crypto.randomUUID();
      awaitingCompletion.current.add(downloadId);
      setDownloading((current) => ({ ...current, [downloadId]: startedEntry(product) }));
      downloadProduct({ productCode: code, downloadId, installDir })
        .catch((error: unknown) => {
          if (!awaitingCompletion.current.has(downloadId)) {
            return;
          }
          // The card's latest name, read before the card goes.
          const shownName = downloadingRef.current[downloadId]?.name ?? product.name;
          setDownloading((current) => withoutEntry(current, downloadId));
          const cancelledName = cancelling.current.get(downloadId);
          if (cancelledName !== undefined) {
            setToastMessage(`Cancelled ${cancelledName}`, 'warn');
          } else {
            const technical = errorText(error);
            const failure = describeInstallFailure(typeof shownName === 'string' ? shownName : '', technical);
            console.error('Installation failed:', technical);
            setToastMessage(failure.sentence, 'error', failure.details);
          }
        })
        .finally(() => {
          awaitingCompletion.current.delete(downloadId);
          cancelling.current.delete(downloadId);
        });
    },
    [setToastMessage],
  );

  const CancelDownload = useCallback(
    (downloadId: string) => {
      if (cancelling.current.has(downloadId)) {
        return;
      }
      const name = downloadingRef.current[downloadId]?.name ?? '';
      cancelling.current.set(downloadId, name);
      const ours = awaitingCompletion.current.has(downloadId);
      cancelDownload(downloadId)
        .then(() => {
          // A job started before the page was reloaded replies to no one
          // here: its card goes as soon as the cancel is sent.
          if (!ours) {
            cancelling.current.delete(downloadId);
            setDownloading((current) => withoutEntry(current, downloadId));
            setToastMessage(`Cancelled ${name}`, 'warn');
          }
        })
        .catch((error: unknown) => {
          cancelling.current.delete(downloadId);
          console.error('Cancel failed:', error);
        });
    },
    [setToastMessage],
  );

  useEffect(() => {
    Refresh();

    const onProgress = (payload: DownloadProgressPayload) => {
      setDownloading((current) => ({
        ...current,
        [payload.id]: progressedEntry(current[payload.id], payload),
      }));
      if (payload.status !== 200) {
        setToastMessage(payload.statusMessage, 'warn');
      }
    };

    const onDone = (payload: DoneAddingProductPayload) => {
      awaitingCompletion.current.delete(payload.downloadId);
      cancelling.current.delete(payload.downloadId);
      setDownloading((current) => withoutEntry(current, payload.downloadId));
      Refresh();
      setToastMessage(payload.message, payload.status === 200 ? 'success' : 'error');
    };

    let unmounted = false;
    const unlisteners: Array<() => Promise<void>> = [];
    const subscribe = <T,>(event: string, handler: (payload: T) => void) => {
      listen<T>(event, handler)
        .then((unlisten) => {
          if (unmounted) {
            unlisten().catch((error: unknown) => console.error(error));
          } else {
            unlisteners.push(unlisten);
          }
        })
        .catch((error: unknown) => console.error(`Listening for ${event} failed:`, error));
    };
    subscribe('done_adding_product', onDone);
    subscribe('download-progress', onProgress);

    const timer = setInterval(() => {
      for (const record of Object.values(libraryRef.current)) {
        const key = record.product_key;
        validatePath(record.install_path)
          .then((answer) => {
            const valid = answer === true;
            // An unchanged result keeps the same map, so the views are not
            // redrawn every two seconds for nothing.
            setValidity((current) => (current[key] === valid ? current : { ...current, [key]: valid }));
          })
          .catch((error: unknown) => console.error('Folder test failed:', error));
      }
    }, validityPollMs);

    return () => {
      unmounted = true;
      clearInterval(timer);
      for (const unlisten of unlisteners) {
        unlisten().catch((error: unknown) => console.error(error));
      }
    };
  }, [Refresh, setToastMessage]);

  const IsValid = useCallback((productKey: string) => validity[productKey] === true, [validity]);
  const FolderMissing = useCallback((productKey: string) => validity[productKey] === false, [validity]);

  const state = useMemo<LibraryState>(
    () => ({
      library,
      libraryLoaded,
      downloading,
      IsValid,
      FolderMissing,
      Refresh,
      AddProductWithCode,
      CancelDownload,
    }),
    [library, libraryLoaded, downloading, IsValid, FolderMissing, Refresh, AddProductWithCode, CancelDownload],
  );

  return <LibraryContext.Provider value={state}>{children}</LibraryContext.Provider>;
}
