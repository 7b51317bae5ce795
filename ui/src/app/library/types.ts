import type { DownloadEntry } from '../../features/downloads/downloadEntry';
import type { Downloads } from '../../features/downloads/downloadLifecycle';
import type { InstalledProduct } from '../../native';

export type { DownloadEntry } from '../../features/downloads/downloadEntry';
export type { Downloads, TrackedDownload } from '../../features/downloads/downloadLifecycle';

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

export interface LibraryState {
  library: Library;
  /** Whether a library load has answered yet; until then an empty library means nothing. */
  libraryLoaded: boolean;
  /** Keyed by download id, in the order the downloads started: what each card shows. */
  downloading: Record<string, DownloadEntry>;
  /** The same downloads with where each stands: running, pausing, paused or cancelling. */
  downloads: Downloads;
  IsValid(productKey: string): boolean;
  /** True only once a folder test has found the product's folder gone (not before the first test). */
  FolderMissing(productKey: string): boolean;
  Refresh(): void;
  AddProductWithCode(code: string, product: ProductEntry, installDir: string): void;
  /** Fetches the damaged files of an installed product again, with a card of its own. */
  RepairProduct(productKey: string, product: ProductEntry): void;
  /** Stops a running download, keeping its bytes; its card shows "Paused". */
  PauseDownload(downloadId: string): void;
  /** Continues a paused download from the bytes it has. */
  ResumeDownload(downloadId: string): void;
  /** Asks the native side to stop a download; its card goes once the job has stopped. */
  CancelDownload(downloadId: string): void;
}
