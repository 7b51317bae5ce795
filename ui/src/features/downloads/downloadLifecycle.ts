import type {
  DoneAddingProductPayload,
  DownloadParams,
  DownloadProgressPayload,
  DownloadTransferPayload,
  RepairParams,
  UnfinishedDownload,
} from '../../native';
import {
  canPause,
  canResume,
  downloadingStatus,
  initialStatus,
  pausedStatus,
  repairingStatus,
  type Downloads,
  type TrackedDownload,
} from '../../shared/library/downloadState';
import { progressedEntry, startedEntry, type ProductSummary } from './downloadEntry';
import { transferText } from './transferText';
import { unfinishedProgress } from './unfinishedDownloads';

export type NoticeSeverity = 'success' | 'warn' | 'error';

export type DownloadAction =
  | { type: 'started'; id: string; product: ProductSummary; params: DownloadParams }
  | { type: 'repairStarted'; id: string; product: ProductSummary; params: RepairParams }
  /** The unfinished downloads on disk; `warnings` are told to the user. */
  | { type: 'restored'; downloads: UnfinishedDownload[]; warnings: string[] }
  | { type: 'progressed'; payload: DownloadProgressPayload }
  | { type: 'transferred'; payload: DownloadTransferPayload }
  | { type: 'completed'; payload: DoneAddingProductPayload }
  /** `download_product` settled: without `error` it succeeded. */
  | { type: 'replied'; id: string; error?: string }
  | { type: 'pauseRequested'; id: string }
  | { type: 'pauseReplied'; id: string }
  | { type: 'pauseFailed'; id: string }
  | { type: 'resumeRequested'; id: string }
  | { type: 'cancelRequested'; id: string }
  | { type: 'cancelReplied'; id: string }
  | { type: 'cancelFailed'; id: string };

/** What the page must do after a step; the step itself only computes. */
export type DownloadEffect =
  | { kind: 'download'; id: string; params: DownloadParams }
  | { kind: 'repair'; id: string; params: RepairParams }
  | { kind: 'pause'; id: string }
  | { kind: 'cancel'; id: string }
  /**
   * Tells the user `message`; with `failedProduct` it is the technical text of
   * that product's failed installation (or repair, with `failedRepair`), which
   * the page words for people.
   */
  | { kind: 'notify'; message: string; severity: NoticeSeverity; failedProduct?: string; failedRepair?: boolean }
  | { kind: 'reloadLibrary' }
  /** Learn the params of downloads paused without them from the records on disk. */
  | { kind: 'readUnfinished' };

export interface DownloadStep {
  downloads: Downloads;
  effects: DownloadEffect[];
}

/** The reply text of a job that stopped because it was paused. */
export const pausedReply = 'Download paused';
function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function unchanged(downloads: Downloads): DownloadStep {
  return { downloads, effects: [] };
}

function replaced(
  downloads: Downloads,
  id: string,
  download: TrackedDownload,
  effects: DownloadEffect[] = [],
): DownloadStep {
  return { downloads: { ...downloads, [id]: download }, effects };
}

function removed(downloads: Downloads, id: string, effects: DownloadEffect[]): DownloadStep {
  if (!Object.hasOwn(downloads, id)) {
    return { downloads, effects };
  }
  const rest = { ...downloads };
  delete rest[id];
  return { downloads: rest, effects };
}

function cancelledNotice(download: TrackedDownload): DownloadEffect {
  const what = download.repair === undefined ? download.entry.name : `the repair of ${download.entry.name}`;
  return { kind: 'notify', message: `Cancelled ${what}`, severity: 'warn' };
}

function restored(downloads: Downloads, found: UnfinishedDownload[], warnings: string[]): DownloadStep {
  let next = downloads;
  for (const unfinished of found) {
    const id = unfinished.downloadId;
    const params = { productCode: unfinished.productCode, downloadId: id, installDir: unfinished.installDir };
    const known = next[id];
    if (known === undefined) {
      next = {
        ...next,
        [id]: {
          entry: {
            name: unfinished.product_name,
            tag: unfinished.tag,
            progress: unfinishedProgress(unfinished),
            status: pausedStatus,
          },
          phase: 'paused',
          awaitingReply: false,
          params,
        },
      };
    } else if (known.params === undefined) {
      // A job followed only through its events: its record says how to resume it.
      next = { ...next, [id]: { ...known, params } };
    }
  }
  const notices = warnings.map((message): DownloadEffect => ({ kind: 'notify', message, severity: 'warn' }));
  return { downloads: next, effects: notices };
}

function progressed(downloads: Downloads, payload: DownloadProgressPayload): DownloadStep {
  const id = payload.id;
  if (typeof id !== 'string') {
    return unchanged(downloads);
  }
  const effects: DownloadEffect[] =
    payload.status === 200 ? [] : [{ kind: 'notify', message: text(payload.statusMessage), severity: 'warn' }];
  const known = downloads[id];
  const entry = progressedEntry(known?.entry, payload);
  if (known === undefined) {
    // A job started before the page was reloaded: its events alone bring its card back.
    return replaced(downloads, id, { entry, phase: 'running', awaitingReply: false }, effects);
  }
  // A paused download that reports progress has a job running after all.
  const phase = known.phase === 'paused' ? 'running' : known.phase;
  const transferLine = entry.status === downloadingStatus ? known.transferLine : undefined;
  if (entry === known.entry && phase === known.phase && transferLine === known.transferLine) {
    return { downloads, effects };
  }
  return replaced(downloads, id, { ...known, entry, phase, transferLine }, effects);
}

function transferred(downloads: Downloads, payload: DownloadTransferPayload): DownloadStep {
  const known = typeof payload.id === 'string' ? downloads[payload.id] : undefined;
  // A pausing card waits for its job to stop and shows no line.
  if (known === undefined || known.phase === 'pausing') {
    return unchanged(downloads);
  }
  const transferLine = transferText(payload);
  if (known.phase === 'paused') {
    // Bytes flow, so a job runs after all: one still at work when the page
    // was reloaded, whose record made it look paused.
    const entry = { ...known.entry, status: downloadingStatus };
    return replaced(downloads, payload.id, { ...known, phase: 'running', entry, transferLine });
  }
  if (transferLine === known.transferLine) {
    return unchanged(downloads);
  }
  return replaced(downloads, payload.id, { ...known, transferLine });
}

function replied(downloads: Downloads, id: string, error: string | undefined): DownloadStep {
  const known = downloads[id];
  if (known === undefined || !known.awaitingReply) {
    return unchanged(downloads);
  }
  if (error === undefined) {
    // A job that succeeded sent its completion event first; that ended the card.
    return replaced(downloads, id, { ...known, awaitingReply: false });
  }
  if (error === pausedReply) {
    if (known.phase === 'cancelling') {
      // The pause stopped the job before the cancel reached it, so the cancel
      // found no job: asked again, it removes what the pause kept.
      return replaced(downloads, id, { ...known, awaitingReply: false }, [{ kind: 'cancel', id }]);
    }
    return replaced(downloads, id, { ...known, phase: 'paused', awaitingReply: false, transferLine: undefined });
  }
  if (known.phase === 'cancelling') {
    return removed(downloads, id, [cancelledNotice(known)]);
  }
  const failure: DownloadEffect = { kind: 'notify', message: error, severity: 'error', failedProduct: known.entry.name };
  return removed(downloads, id, [known.repair === undefined ? failure : { ...failure, failedRepair: true }]);
}

/**
 * One step of every download's lifecycle: the next map and what to do about
 * it. Pure: an action that changes nothing returns the same map, so nothing is
 * drawn again.
 */
export function stepDownloads(downloads: Downloads, action: DownloadAction): DownloadStep {
  switch (action.type) {
    case 'started':
      return replaced(
        downloads,
        action.id,
        { entry: startedEntry(action.product), phase: 'running', awaitingReply: true, params: action.params },
        [{ kind: 'download', id: action.id, params: action.params }],
      );
    case 'repairStarted':
      return replaced(
        downloads,
        action.id,
        {
          entry: startedEntry(action.product, repairingStatus),
          phase: 'running',
          awaitingReply: true,
          repair: action.params,
        },
        [{ kind: 'repair', id: action.id, params: action.params }],
      );
    case 'restored':
      return restored(downloads, action.downloads, action.warnings);
    case 'progressed':
      return progressed(downloads, action.payload);
    case 'transferred':
      return transferred(downloads, action.payload);
    case 'completed': {
      const done = action.payload;
      return removed(downloads, text(done.downloadId), [
        { kind: 'reloadLibrary' },
        { kind: 'notify', message: text(done.message), severity: done.status === 200 ? 'success' : 'error' },
      ]);
    }
    case 'replied':
      return replied(downloads, action.id, action.error);
    default:
      return controlled(downloads, action);
  }
}

type ControlAction = Extract<
  DownloadAction,
  { type: `pause${string}` | `resume${string}` | `cancel${string}` }
>;

/** The steps the card's controls start, and the answers to them. */
function controlled(downloads: Downloads, action: ControlAction): DownloadStep {
  const id = action.id;
  const known = downloads[id];
  if (known === undefined) {
    return unchanged(downloads);
  }
  switch (action.type) {
    case 'pauseRequested':
      return canPause(known)
        ? replaced(downloads, id, { ...known, phase: 'pausing', transferLine: undefined }, [{ kind: 'pause', id }])
        : unchanged(downloads);
    case 'pauseReplied':
      // A job of this page is paused when its reply says so; one from before
      // a reload has no reply to wait for.
      if (known.phase !== 'pausing' || known.awaitingReply) {
        return unchanged(downloads);
      }
      return replaced(
        downloads,
        id,
        { ...known, phase: 'paused' },
        known.params === undefined ? [{ kind: 'readUnfinished' }] : [],
      );
    case 'pauseFailed':
      return known.phase === 'pausing' ? replaced(downloads, id, { ...known, phase: 'running' }) : unchanged(downloads);
    case 'resumeRequested':
      if (!canResume(known) || known.params === undefined) {
        return unchanged(downloads);
      }
      return replaced(
        downloads,
        id,
        // The job starts again from its look-up; the bar stays where the bytes on disk put it.
        { ...known, phase: 'running', awaitingReply: true, entry: { ...known.entry, status: initialStatus } },
        [{ kind: 'download', id, params: known.params }],
      );
    case 'cancelRequested':
      if (known.phase === 'cancelling') {
        return unchanged(downloads);
      }
      return replaced(downloads, id, { ...known, phase: 'cancelling', beforeCancel: known.phase }, [
        { kind: 'cancel', id },
      ]);
    case 'cancelReplied':
      // A job of this page ends with its reply; without one, the cancel's
      // answer is the end.
      return known.phase === 'cancelling' && !known.awaitingReply
        ? removed(downloads, id, [cancelledNotice(known)])
        : unchanged(downloads);
    case 'cancelFailed':
      return known.phase === 'cancelling'
        ? replaced(downloads, id, { ...known, phase: known.beforeCancel ?? 'running', beforeCancel: undefined })
        : unchanged(downloads);
  }
}
