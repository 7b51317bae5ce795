import type { DownloadProgressPayload } from '../../native';
import type { DownloadEntry, ProductEntry } from './types';

export const initialStatus = 'Initializing...';

export function startedEntry(product: ProductEntry): DownloadEntry {
  return {
    name: product.name,
    tag: product.tag,
    size: product.size,
    progress: 0,
    status: initialStatus,
  };
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/**
 * The entry after a progress event. Members the payload lacks empty their
 * field; a progress that is not a finite number keeps the last one shown.
 */
export function progressedEntry(
  previous: DownloadEntry | undefined,
  payload: DownloadProgressPayload,
): DownloadEntry {
  const progress = Number.isFinite(payload.progress) ? payload.progress : (previous?.progress ?? 0);
  return {
    name: text(payload.product_name),
    tag: text(payload.tag),
    size: typeof payload.size === 'string' ? payload.size : undefined,
    progress,
    status: text(payload.statusMessage),
  };
}

/** The map without `id`; the same object when there is nothing to remove. */
export function withoutEntry(
  entries: Record<string, DownloadEntry>,
  id: string,
): Record<string, DownloadEntry> {
  if (!Object.hasOwn(entries, id)) {
    return entries;
  }
  const rest = { ...entries };
  delete rest[id];
  return rest;
}
