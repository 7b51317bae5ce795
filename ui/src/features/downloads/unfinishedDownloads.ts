import type { UnfinishedDownload, UnfinishedDownloads } from '../../native';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0;
}

const textMembers = ['downloadId', 'productCode', 'product_name', 'tag', 'installDir'] as const;

function unfinishedDownload(value: unknown): UnfinishedDownload | undefined {
  if (!isRecord(value) || !textMembers.every((member) => typeof value[member] === 'string')) {
    return undefined;
  }
  if (value.downloadId === '' || !isCount(value.received) || !isCount(value.total)) {
    return undefined;
  }
  return value as unknown as UnfinishedDownload;
}

/**
 * The answer of `get_unfinished_downloads`, checked member by member: an entry
 * the page could not resume or show is left out, as is a warning that is not
 * a text; an answer of the wrong shape is no downloads and no warnings.
 */
export function parseUnfinishedDownloads(answer: unknown): UnfinishedDownloads {
  if (!isRecord(answer)) {
    return { downloads: [], warnings: [] };
  }
  const downloads = Array.isArray(answer.downloads) ? answer.downloads : [];
  const warnings = Array.isArray(answer.warnings) ? answer.warnings : [];
  return {
    downloads: downloads.map(unfinishedDownload).filter((entry) => entry !== undefined),
    warnings: warnings.filter((warning): warning is string => typeof warning === 'string' && warning !== ''),
  };
}

/** Where a paused card's bar stands: the download fills the first 85 points of it. */
export function unfinishedProgress(download: UnfinishedDownload): number {
  if (download.total <= 0) {
    return 0;
  }
  return Math.min(download.received / download.total, 1) * 85;
}
