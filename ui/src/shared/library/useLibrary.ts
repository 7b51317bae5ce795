import { useCallback, useContext, useMemo, useSyncExternalStore } from 'react';
import type { DownloadsStore } from './downloadsStore';
import { DownloadsContext, LibraryContext } from './LibraryContext';
import type { DownloadEntry, LibraryShelf, LibraryState, TrackedDownload } from './types';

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
  const downloads = useSyncExternalStore(store.subscribe, store.downloads);
  // The cards' entries keep their identity from step to step; only the map is new.
  const downloading = useMemo<Record<string, DownloadEntry>>(
    () => Object.fromEntries(Object.entries(downloads).map(([id, download]) => [id, download.entry])),
    [downloads],
  );
  return { ...shelf, downloads, downloading };
}

/** One download as it stands: its user is redrawn with that download's steps only. */
export function useDownload(downloadId: string): TrackedDownload | undefined {
  const store = useDownloadsStore('useDownload');
  const pick = useCallback(() => store.downloads()[downloadId], [store, downloadId]);
  return useSyncExternalStore(store.subscribe, pick);
}
