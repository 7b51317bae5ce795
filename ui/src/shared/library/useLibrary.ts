import { useCallback, useContext, useSyncExternalStore } from 'react';
import type { DownloadsStore } from './downloadsStore';
import { DownloadsContext, LibraryContext } from './LibraryContext';
import type { LibraryShelf, LibraryState, TrackedDownload } from './types';

export type {
  DownloadEntry,
  Downloads,
  DownloadsState,
  Library,
  LibraryShelf,
  LibraryState,
  ProductEntry,
  TrackedDownload,
} from './types';

/** The library state without the downloads: its user is not redrawn by a download's progress. */
export function useLibraryShelf(): LibraryShelf {
  const shelf = useContext(LibraryContext);
  if (!shelf) {
    throw new Error('useLibrary must be used inside the LibraryProvider');
  }
  return shelf;
}

function useDownloadsStore(user: string): DownloadsStore {
  const store = useContext(DownloadsContext);
  if (!store) {
    throw new Error(`${user} must be used inside the LibraryProvider`);
  }
  return store;
}

/** The whole library state, downloads included: redrawn with every download step. */
export function useLibrary(): LibraryState {
  const shelf = useLibraryShelf();
  const store = useDownloadsStore('useLibrary');
  return { ...shelf, ...useSyncExternalStore(store.subscribe, store.state) };
}

/** One download as it stands: its user is redrawn with that download's steps only. */
export function useDownload(downloadId: string): TrackedDownload | undefined {
  const store = useDownloadsStore('useDownload');
  const pick = useCallback(() => store.state().downloads[downloadId], [store, downloadId]);
  return useSyncExternalStore(store.subscribe, pick);
}
