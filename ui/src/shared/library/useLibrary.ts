import { useContext } from 'react';
import { LibraryContext } from './LibraryContext';
import type { LibraryState } from './types';

export type { DownloadEntry, Downloads, Library, LibraryState, ProductEntry, TrackedDownload } from './types';

export function useLibrary(): LibraryState {
  const state = useContext(LibraryContext);
  if (!state) {
    throw new Error('useLibrary must be used inside the LibraryProvider');
  }
  return state;
}
