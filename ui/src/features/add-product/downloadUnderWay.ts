import type { Downloads, TrackedDownload } from '../../shared/library/downloadState';
import type { ProductEntry } from '../../shared/library/useLibrary';

/**
 * The download of the product a look-up found that has a card in the list
 * (running, pausing, paused or being cancelled), if any: matched by the code
 * it was started with, or by the product's name for a job the page knows only
 * through its events.
 */
export function downloadUnderWay(downloads: Downloads, code: string, product: ProductEntry): TrackedDownload | undefined {
  const name = typeof product.name === 'string' ? product.name : '';
  return Object.values(downloads).find((download) =>
    download.params !== undefined ? download.params.productCode === code : name !== '' && download.entry.name === name,
  );
}

/** What the page says instead of offering a second download of the same product. */
export function underWayText(download: TrackedDownload): string {
  const name = download.entry.name;
  return download.phase === 'paused'
    ? `${name} has a paused download. Resume it from its card, or cancel it first.`
    : `${name} is already downloading.`;
}
