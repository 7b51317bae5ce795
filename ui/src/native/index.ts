// The only module that talks to the shell. Everything else in the page goes
// through these functions, so tests can swap the bridge for a fake one.
import type { OrvaneBridge } from './bridge';
import type { ChangeInstallParams, DeleteParams, DownloadParams } from './types';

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

/** Asks the job of `downloadId` to stop; null also for an unknown or ended one. */
export async function cancelDownload(downloadId: string): Promise<void> {
  await invoke('cancel_download', { downloadId });
}

export async function changeInstallPath(params: ChangeInstallParams): Promise<void> {
  await invoke('change_install_path', { params });
}

export async function deleteInstallation(params: DeleteParams): Promise<void> {
  await invoke('delete_installation', { params });
}
