import { useContext } from 'react';
import { DownloadsContext, LibraryContext } from './LibraryContext';
import type { LibraryShelf, LibraryState } from './types';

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

/** The whole library state, downloads included: redrawn with every download step. */
export function useLibrary(): LibraryState {
  const shelf = useLibraryShelf();
  const downloads = useContext(DownloadsContext);
  if (!downloads) {
    throw new Error('useLibrary must be used inside the LibraryProvider');
  }
  return { ...shelf, ...downloads };
}
