import { createContext } from 'react';
import type { DownloadsStore } from './downloadsStore';
import type { LibraryShelf } from './types';

export const LibraryContext = createContext<LibraryShelf | null>(null);
export const DownloadsContext = createContext<DownloadsStore | null>(null);
