import { createContext } from 'react';
import type { LibraryState } from './types';

export const LibraryContext = createContext<LibraryState | null>(null);
