import type { DownloadProgressPayload } from '../../native';
import { initialStatus, type DownloadEntry } from '../../shared/library/downloadState';

/** The product service's description of what is being installed; the rest of it is not read here. */
export interface ProductSummary {
  name: string;
  tag: string;
  size?: string;
}

export function startedEntry(product: ProductSummary, status: string = initialStatus): DownloadEntry {
  return {
    name: product.name,
    tag: product.tag,
    size: product.size,
    progress: 0,
    status,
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
  const next: DownloadEntry = {
    name: text(payload.product_name),
    tag: text(payload.tag),
    size: typeof payload.size === 'string' ? payload.size : undefined,
    progress,
    status: text(payload.statusMessage),
  };
  // An event that changes nothing the card shows keeps the entry, so the card
  // is not drawn again.
  return previous !== undefined && sameLook(previous, next) ? previous : next;
}

// The card shows whole percent, and a step of one point is a few pixels of
// its bar: the finer steps the jobs report would make the window draw several
// times a second for nothing a person can see.
function sameLook(a: DownloadEntry, b: DownloadEntry): boolean {
  return (
    a.name === b.name &&
    a.tag === b.tag &&
    a.size === b.size &&
    Math.round(a.progress) === Math.round(b.progress) &&
    a.status === b.status
  );
}
