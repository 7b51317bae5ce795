import { createContext } from 'react';
import type { DownloadsState, LibraryShelf } from './types';

export const LibraryContext = createContext<LibraryShelf | null>(null);
export const DownloadsContext = createContext<DownloadsState | null>(null);
