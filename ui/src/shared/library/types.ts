import type { InstalledProduct } from '../../native';
import type { DownloadEntry, Downloads } from './downloadState';

export type { DownloadEntry, Downloads, TrackedDownload } from './downloadState';

/**
 * One product as the product service describes it. The page reads `name`,
 * `tag` and `size`; the rest is handed on untouched.
 */
export interface ProductEntry {
  name: string;
  tag: string;
  size?: string;
  [member: string]: unknown;
}

export type Library = Record<string, InstalledProduct>;

/**
 * What changes with every step of a download, apart from the rest of the
 * library state: a progress step then redraws only what shows downloads.
 */
export interface DownloadsState {
  /** Keyed by download id, in the order the downloads started: what each card shows. */
  downloading: Record<string, DownloadEntry>;
  /** The same downloads with where each stands: running, pausing, paused or cancelling. */
  downloads: Downloads;
}

/** The library state without the downloads. */
export interface LibraryShelf {
  library: Library;
  /** Whether a library load has answered yet; until then an empty library means nothing. */
  libraryLoaded: boolean;
  /** The downloads as they stand now, for a handler that must not redraw with every step. */
  currentDownloads(): Downloads;
  /**
   * The downloads' ids in the order they started: a new list only when one
   * starts or goes, so what lists the cards is not redrawn with every step.
   */
  downloadIds: string[];
  isValid(productKey: string): boolean;
  /** True only once a folder test has found the product's folder gone (not before the first test). */
  folderMissing(productKey: string): boolean;
  refresh(): void;
  addProductWithCode(code: string, product: ProductEntry, installDir: string): void;
  /** Fetches the damaged files of an installed product again, with a card of its own. */
  repairProduct(productKey: string, product: ProductEntry): void;
  /** Stops a running download, keeping its bytes; its card shows "Paused". */
  pauseDownload(downloadId: string): void;
  /** Continues a paused download from the bytes it has. */
  resumeDownload(downloadId: string): void;
  /** Asks the native side to stop a download; its card goes once the job has stopped. */
  cancelDownload(downloadId: string): void;
}

export type LibraryState = LibraryShelf & DownloadsState;
