import type { DownloadTransferPayload } from '../../native';

const mebibyte = 2 ** 20;
const gibibyte = 2 ** 30;

/** From this many seconds without a byte the line says the transfer waits. */
export const stallNoticeSeconds = 5;

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0;
}

/**
 * A byte count as the card shows it: whole MB below 1 GB, GB with two
 * decimals above, and whole KB below 1 MB, where whole MB would say "0 MB".
 * All are cut, not rounded, so the received bytes never read as more than
 * they are and never pass the total before the end.
 */
export function byteText(bytes: number): string {
  if (bytes < mebibyte) {
    return `${Math.floor(bytes / 1024)} KB`;
  }
  if (bytes < gibibyte) {
    return `${Math.floor(bytes / mebibyte)} MB`;
  }
  return `${(Math.floor((bytes / gibibyte) * 100) / 100).toFixed(2)} GB`;
}

/** Whole MB/s, or whole KB/s below 1 MB/s. */
export function speedText(bytesPerSecond: number): string {
  const kilobytes = Math.round(bytesPerSecond / 1024);
  if (kilobytes < 1024) {
    return `${kilobytes} KB/s`;
  }
  return `${Math.round(bytesPerSecond / mebibyte)} MB/s`;
}

/** Seconds under a minute, then minutes, then hours and minutes. */
export function timeLeftText(seconds: number): string {
  const whole = Math.ceil(seconds);
  if (whole < 60) {
    return `${whole} s left`;
  }
  const minutes = Math.round(whole / 60);
  if (minutes < 60) {
    return `${minutes} min left`;
  }
  return `${Math.floor(minutes / 60)} h ${minutes % 60} min left`;
}

/**
 * The line under "Downloading...": bytes (of the total), then the speed and
 * the time left, or how long no data came; then the attempt when it is not
 * the first. Undefined for a payload without a usable byte count. Every other
 * member is checked too: the event comes from outside the page.
 */
export function transferText(payload: DownloadTransferPayload): string | undefined {
  if (!isCount(payload.received)) {
    return undefined;
  }
  const total = isCount(payload.total) ? payload.total : 0;
  const parts = [total > 0 ? `${byteText(payload.received)} of ${byteText(total)}` : byteText(payload.received)];
  const stalled = isCount(payload.stalledSeconds) ? Math.floor(payload.stalledSeconds) : 0;
  if (stalled >= stallNoticeSeconds) {
    parts.push(`No data for ${stalled} s, waiting...`);
  } else {
    parts.push(speedText(isCount(payload.bytesPerSecond) ? payload.bytesPerSecond : 0));
    if (total > 0 && isCount(payload.secondsLeft)) {
      parts.push(timeLeftText(payload.secondsLeft));
    }
  }
  const { attempt, attempts } = payload;
  if (Number.isInteger(attempt) && Number.isInteger(attempts) && attempt > 1 && attempts >= attempt) {
    parts.push(`attempt ${attempt} of ${attempts}`);
  }
  return parts.join(' · ');
}
