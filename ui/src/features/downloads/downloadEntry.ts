import type { DownloadProgressPayload } from '../../native';

/** A download card's data: what the job last reported, or what the page knows before it does. */
export interface DownloadEntry {
  name: string;
  tag: string;
  size?: string;
  progress: number;
  status: string;
}

/** The product service's description of what is being installed; the rest of it is not read here. */
export interface ProductSummary {
  name: string;
  tag: string;
  size?: string;
}

/** The card's status from the start until the job's first report. */
export const initialStatus = 'Initializing...';
/** The job's status while it fetches the archive: the only phase with a transfer line. */
export const downloadingStatus = 'Downloading...';
/** A repair job's status from start to end. */
export const repairingStatus = 'Repairing...';
/** The job's status while it unpacks: past the point where a pause keeps anything. */
export const unzippingStatus = 'Unzipping...';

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
  // An event that changes nothing keeps the entry, so its card is not drawn again.
  return previous !== undefined && sameEntry(previous, next) ? previous : next;
}

function sameEntry(a: DownloadEntry, b: DownloadEntry): boolean {
  return (
    a.name === b.name &&
    a.tag === b.tag &&
    a.size === b.size &&
    a.progress === b.progress &&
    a.status === b.status
  );
}
