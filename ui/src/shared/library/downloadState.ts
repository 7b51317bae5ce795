import type { DownloadParams, RepairParams } from '../../native';

/** A download card's data: what the job last reported, or what the page knows before it does. */
export interface DownloadEntry {
  name: string;
  tag: string;
  size?: string;
  progress: number;
  status: string;
}

/** The card's status from the start until the job's first report. */
export const initialStatus = 'Initializing...';
/** The job's status while it fetches the archive: the only phase with a transfer line. */
export const downloadingStatus = 'Downloading...';
/** A repair job's status from start to end. */
export const repairingStatus = 'Repairing...';
/** The job's status while it unpacks: past the point where a pause keeps anything. */
export const unzippingStatus = 'Unzipping...';
/** What a paused card says instead of the job's last status. */
export const pausedStatus = 'Paused';

/**
 * Where one download stands, as the page knows it:
 * - running: a job works on it (started here, or seen through its events
 *   after the page was reloaded);
 * - pausing: the pause was asked for and the job has not stopped yet;
 * - paused: no job runs; the partial file and its record wait on disk;
 * - cancelling: the cancel was asked for; the card goes once the job, or for
 *   a paused download its record, is gone.
 */
export type DownloadPhase = 'running' | 'pausing' | 'paused' | 'cancelling';

export interface TrackedDownload {
  entry: DownloadEntry;
  phase: DownloadPhase;
  /**
   * A `download_product` call of this page is pending for it. Its reply is
   * heard only then: a download whose completion event came first has left
   * the map, so no failure is reported twice.
   */
  awaitingReply: boolean;
  /** What resuming needs; unknown for a job seen only through its events. */
  params?: DownloadParams;
  /** The line under "Downloading...", kept as text so an event that reads the same draws nothing. */
  transferLine?: string;
  /** Where a cancel that failed returns to. */
  beforeCancel?: Exclude<DownloadPhase, 'cancelling'>;
  /** Set for a repair of an installed product: it cannot be paused, only cancelled. */
  repair?: RepairParams;
}

/** Keyed by download id, in the order the downloads started. */
export type Downloads = Readonly<Record<string, TrackedDownload>>;

/** Whether the card offers a pause: once the job unpacks, there is nothing left to keep. */
export function canPause(download: TrackedDownload): boolean {
  return download.phase === 'running' && download.repair === undefined && download.entry.status !== unzippingStatus;
}

export function canResume(download: TrackedDownload): boolean {
  return download.phase === 'paused' && download.params !== undefined;
}
