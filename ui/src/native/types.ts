/** One installed product as the native library store records it. */
export interface InstalledProduct {
  install_path: string;
  product_name: string;
  product_key: string;
  image_path: string;
  tag: string;
  size: string;
  specs: string;
  description: string;
  release_date: string;
}

/** The `params` record of `download_product`. */
export interface DownloadParams {
  productCode: string;
  downloadId: string;
  installDir: string;
}

/** The `params` record of `change_install_path`. */
export interface ChangeInstallParams {
  productKey: string;
  newInstallPath: string;
}

/** The `params` record of `delete_installation`; the mixed spelling is the native side's. */
export interface DeleteParams {
  product_key: string;
  installPath: string;
  delete_files: boolean;
}

/**
 * Payload of `download-progress`. The extraction phase sends no `size`
 * member at all, so it is optional here.
 */
export interface DownloadProgressPayload {
  id: string;
  progress: number;
  product_name: string;
  tag: string;
  size?: string;
  status: number;
  statusMessage: string;
}

/** Payload of `done_adding_product`, the last event of a download job. */
export interface DoneAddingProductPayload {
  downloadId: string;
  status: number;
  message: string;
}

/** One file of an installation that is not as it was installed. */
export interface DamagedFile {
  /** Relative to the product folder. */
  path: string;
  problem: 'missing' | 'changed';
}

/** The reply of `verify_installation`. */
export interface VerifyOutcome {
  files: number;
  damaged: DamagedFile[];
  /** The outcome in words, e.g. "All 1,224 files of Harbor Drums are intact". */
  message: string;
}
