// The only module that talks to the shell. Everything else in the page goes
// through these functions, so tests can swap the bridge for a fake one.
import type { OrvaneBridge } from './bridge';
import type { ChangeInstallParams, DeleteParams, DownloadParams, RepairParams, VerifyOutcome } from './types';

export type * from './types';

function bridge(): OrvaneBridge {
  const found = window.orvane;
  if (!found) {
    throw new Error('The native bridge is not available');
  }
  return found;
}

export async function invoke<T>(name: string, args: object = {}): Promise<T> {
  return (await bridge().invoke(name, args)) as T;
}

export async function listen<T>(
  event: string,
  handler: (payload: T) => void,
): Promise<() => Promise<void>> {
  return bridge().listen(event, (payload) => handler(payload as T));
}

/** Asks the shell's folder picker for one folder; null when the user cancels. */
export function pickFolder(): Promise<string | null> {
  return invoke<string | null>('dialog:open', { directory: true, multiple: false });
}

export async function openUrl(url: string): Promise<void> {
  await invoke('opener:open_url', { url });
}

/**
 * Asks the desktop to show a notification; the shell shows it only while the
 * window is not focused, and answers whether it did.
 */
export async function notifyDesktop(title: string, body: string): Promise<boolean> {
  return (await invoke<boolean>('notification:notify', { title, body })) === true;
}

/** The library as the compact JSON text the native side keeps; callers parse it. */
export function getLibrary(): Promise<string> {
  return invoke<string>('get_library');
}

export function validatePath(path: string): Promise<boolean> {
  return invoke<boolean>('validate_path', { path });
}

/**
 * Each path tested as `validatePath` does, the answers in the same order; null
 * for one whose test failed. Answers once every path's test has.
 */
export function validatePaths(paths: string[]): Promise<Array<boolean | null>> {
  return invoke<Array<boolean | null>>('validate_paths', { paths });
}

/** The file's bytes in standard Base64. */
export function readImageFile(path: string): Promise<string> {
  return invoke<string>('read_image_file', { path });
}

export async function openFolder(path: string): Promise<void> {
  await invoke('open_folder', { path });
}

/** Resolves only when the whole job has ended; rejects with the failing step's text. */
export async function downloadProduct(params: DownloadParams): Promise<void> {
  await invoke('download_product', { params });
}

/**
 * Asks the job of `downloadId` to stop; null also for an unknown or ended one.
 * A paused download loses its partial file and its record.
 */
export async function cancelDownload(downloadId: string): Promise<void> {
  await invoke('cancel_download', { downloadId });
}

/**
 * Asks the job of `downloadId` to stop and keep what it has; its pending
 * `downloadProduct` then rejects with "Download paused". Resuming is
 * `downloadProduct` again with the same params.
 */
export async function pauseDownload(downloadId: string): Promise<void> {
  await invoke('pause_download', { downloadId });
}

/** The downloads kept on disk from an earlier run, as the native side answers (unchecked). */
export function getUnfinishedDownloads(): Promise<unknown> {
  return invoke<unknown>('get_unfinished_downloads');
}

/** Ends the app at once; the native side keeps running downloads as unfinished ones. */
export async function quitApp(): Promise<void> {
  await invoke('app:quit');
}

export async function changeInstallPath(params: ChangeInstallParams): Promise<void> {
  await invoke('change_install_path', { params });
}

/** What the user must be told when files were kept, or null when all asked for went. */
export async function deleteInstallation(params: DeleteParams): Promise<string | null> {
  return invoke<string | null>('delete_installation', { params });
}

/** Checks every file of an installation against the list of what it wrote. */
export function verifyInstallation(productKey: string): Promise<VerifyOutcome> {
  return invoke<VerifyOutcome>('verify_installation', { productKey });
}

/**
 * Fetches the damaged files of an installation again. Replies once the job
 * has ended; its progress comes as `download-progress` events under its id.
 */
export async function repairInstallation(params: RepairParams): Promise<void> {
  await invoke('repair_installation', { params });
}
