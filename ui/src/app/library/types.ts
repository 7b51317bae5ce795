import type { InstalledProduct } from '../../native';

/** A download card's data, from the moment it starts until its completion event. */
export interface DownloadEntry {
  name: string;
  tag: string;
  size?: string;
  progress: number;
  status: string;
}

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
  /** Keyed by download id, in the order the downloads started. */
  downloading: Record<string, DownloadEntry>;
  IsValid(productKey: string): boolean;
  /** True only once a folder test has found the product's folder gone (not before the first test). */
  FolderMissing(productKey: string): boolean;
  Refresh(): void;
  AddProductWithCode(code: string, product: ProductEntry, installDir: string): void;
  /** Asks the native side to stop a download; its card goes once the job has stopped. */
  CancelDownload(downloadId: string): void;
}
