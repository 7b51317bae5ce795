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

/** The argument of `repair_installation`: the product, and the id its job's events carry. */
export interface RepairParams {
  productKey: string;
  downloadId: string;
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

/**
 * Payload of `download-transfer`, sent about once a second while the archive
 * is fetched and at the start of every further attempt.
 */
export interface DownloadTransferPayload {
  id: string;
  received: number;
  /** 0 when the server announced no length. */
  total: number;
  /** Smoothed over a few seconds. */
  bytesPerSecond: number;
  /** null when the total is unknown or nothing flows. */
  secondsLeft: number | null;
  /** Whole seconds since the last byte; 0 while bytes flow. */
  stalledSeconds: number;
  /** 1-based. */
  attempt: number;
  /** The most attempts the job makes. */
  attempts: number;
}

/** One download that stopped before it ended, as the native side keeps it on disk. */
export interface UnfinishedDownload {
  downloadId: string;
  productCode: string;
  product_name: string;
  tag: string;
  installDir: string;
  received: number;
  /** 0 when the length is unknown. */
  total: number;
}

/** The answer of `get_unfinished_downloads`. */
export interface UnfinishedDownloads {
  downloads: UnfinishedDownload[];
  /** One text per damaged or foreign record that was dropped. */
  warnings: string[];
}

/** Payload of `close-requested`: the user closed the window while downloads run. */
export interface CloseRequestedPayload {
  running: number;
}
