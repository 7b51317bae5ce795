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
  /** Keyed by download id, in the order the downloads started. */
  downloading: Record<string, DownloadEntry>;
  IsValid(productKey: string): boolean;
  Refresh(): void;
  AddProductWithCode(code: string, product: ProductEntry, installDir: string): void;
  /** Asks the native side to stop a download; its card goes once the job has stopped. */
  CancelDownload(downloadId: string): void;
}
