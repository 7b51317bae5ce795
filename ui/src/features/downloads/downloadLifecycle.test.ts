import { describe, expect, it } from 'vitest';
import type { DownloadProgressPayload, DownloadTransferPayload } from '../../native';
import type { DownloadPhase, Downloads, TrackedDownload } from '../../shared/library/downloadState';
import { stepDownloads, type DownloadAction, type DownloadEffect } from './downloadLifecycle';

const MiB = 2 ** 20;
const id = 'd';
const params = { productCode: 'NIGHT-DRUMS', downloadId: id, installDir: '/music' };
const entry = { name: 'Night Drums', tag: 'sdk', size: '120.00 MB', progress: 40, status: 'Downloading...' };

/** Frozen all the way down: a step that changed its input would throw. */
function frozen<T>(value: T): T {
  if (typeof value === 'object' && value !== null) {
    Object.values(value).forEach(frozen);
    Object.freeze(value);
  }
  return value;
}

function tracked(phase: DownloadPhase, fields: Partial<TrackedDownload> = {}): Downloads {
  return frozen({ [id]: { entry, phase, awaitingReply: false, ...fields } });
}

/** Started by this page: its `download_product` call is pending. */
const ours = (phase: DownloadPhase, fields: Partial<TrackedDownload> = {}) =>
  tracked(phase, { awaitingReply: true, params, ...fields });
/** Followed through its events only, as after a page reload. */
const foreign = (phase: DownloadPhase, fields: Partial<TrackedDownload> = {}) => tracked(phase, fields);
/** Paused on disk, with its record's params. */
const onDisk = (phase: DownloadPhase, fields: Partial<TrackedDownload> = {}) => tracked(phase, { params, ...fields });

function progress(fields: Partial<DownloadProgressPayload> = {}): DownloadProgressPayload {
  return { id, progress: 50, product_name: 'Night Drums', tag: 'sdk', size: '120.00 MB', status: 200, statusMessage: 'Downloading...', ...fields };
}

function transfer(fields: Partial<DownloadTransferPayload> = {}): DownloadTransferPayload {
  return { id, received: 50 * MiB, total: 120 * MiB, bytesPerSecond: 10 * MiB, secondsLeft: 7, stalledSeconds: 0, attempt: 1, attempts: 5, ...fields };
}

const done = (status: number) => ({ type: 'completed', payload: { downloadId: id, status, message: 'The message' } }) as const;
const cancelledWarning: DownloadEffect = { kind: 'notify', message: 'Cancelled Night Drums', severity: 'warn' };
const reloadAndTell = (severity: 'success' | 'error'): DownloadEffect[] => [
  { kind: 'reloadLibrary' },
  { kind: 'notify', message: 'The message', severity },
];

/** Runs the actions in turn; the effects are those of the last one. */
function run(from: Downloads, ...actions: DownloadAction[]) {
  let downloads = from;
  let effects: DownloadEffect[] = [];
  for (const action of actions) {
    ({ downloads, effects } = stepDownloads(downloads, action));
  }
  return { downloads, effects, after: downloads[id] as TrackedDownload | undefined };
}

describe('download lifecycle', () => {
  const unzipping = { ...entry, status: 'Unzipping...', progress: 90 };
  type Case = [string, Downloads, DownloadAction, DownloadPhase | 'gone', DownloadEffect[]];
  const cases: Case[] = [
    // Pausing.
    ['a running download pauses on request', ours('running'), { type: 'pauseRequested', id }, 'pausing', [{ kind: 'pause', id }]],
    ['an unpacking download cannot pause', ours('running', { entry: unzipping }), { type: 'pauseRequested', id }, 'running', []],
    ['a paused download does not pause again', onDisk('paused'), { type: 'pauseRequested', id }, 'paused', []],
    ['a pausing job of this page waits for its reply, not for the pause answer', ours('pausing'), { type: 'pauseReplied', id }, 'pausing', []],
    ['a pausing job is paused by its "Download paused" reply', ours('pausing'), { type: 'replied', id, error: 'Download paused' }, 'paused', []],
    ['a pausing job that failed meanwhile is told as a failure', ours('pausing'), { type: 'replied', id, error: 'Disk full' }, 'gone', [{ kind: 'notify', message: 'Disk full', severity: 'error', failedProduct: 'Night Drums' }]],
    ['a pausing job that finished meanwhile ends as a success', ours('pausing'), done(200), 'gone', reloadAndTell('success')],
    ['a pause the native side refused leaves the download running', ours('pausing'), { type: 'pauseFailed', id }, 'running', []],
    ['a job from before a reload is paused by the answer and learns its params from disk', foreign('pausing'), { type: 'pauseReplied', id }, 'paused', [{ kind: 'readUnfinished' }]],
    ['a job from before a reload whose record is known needs no reading', onDisk('pausing'), { type: 'pauseReplied', id }, 'paused', []],
    ['a job paused without this page asking is paused all the same', ours('running'), { type: 'replied', id, error: 'Download paused' }, 'paused', []],

    // Resuming.
    ['a paused download resumes through download_product with the same params', onDisk('paused'), { type: 'resumeRequested', id }, 'running', [{ kind: 'download', id, params }]],
    ['a paused download without params cannot resume', foreign('paused'), { type: 'resumeRequested', id }, 'paused', []],
    ['a pausing download cannot resume before the job has stopped', ours('pausing'), { type: 'resumeRequested', id }, 'pausing', []],
    ['a paused download that reports progress has a job running after all', onDisk('paused'), { type: 'progressed', payload: progress() }, 'running', []],
    ['a paused download whose bytes flow has a job running after all', onDisk('paused'), { type: 'transferred', payload: transfer() }, 'running', []],
    ['a pausing download shows no more transfer', ours('pausing'), { type: 'transferred', payload: transfer() }, 'pausing', []],

    // Cancelling.
    ['a running download cancels on request', ours('running'), { type: 'cancelRequested', id }, 'cancelling', [{ kind: 'cancel', id }]],
    ['a second cancel sends nothing', ours('cancelling'), { type: 'cancelRequested', id }, 'cancelling', []],
    ['a cancelling job of this page waits for its reply', ours('cancelling'), { type: 'cancelReplied', id }, 'cancelling', []],
    ['a cancelling job ends with its reply and one warning', ours('cancelling'), { type: 'replied', id, error: 'Download cancelled' }, 'gone', [cancelledWarning]],
    ['a cancelling job that finished first tells only its success', ours('cancelling'), done(200), 'gone', reloadAndTell('success')],
    ['a cancelling job that paused first is cancelled again, now on disk', ours('cancelling'), { type: 'replied', id, error: 'Download paused' }, 'cancelling', [{ kind: 'cancel', id }]],
    ['a cancel the native side refused leaves the download running', ours('cancelling', { beforeCancel: 'running' }), { type: 'cancelFailed', id }, 'running', []],
    ['a paused download cancels on request', onDisk('paused'), { type: 'cancelRequested', id }, 'cancelling', [{ kind: 'cancel', id }]],
    ['a paused download goes with the cancel answer and one warning', onDisk('cancelling', { beforeCancel: 'paused' }), { type: 'cancelReplied', id }, 'gone', [cancelledWarning]],
    ['a refused cancel of a paused download leaves it paused', onDisk('cancelling', { beforeCancel: 'paused' }), { type: 'cancelFailed', id }, 'paused', []],
    ['a job from before a reload goes with the cancel answer', foreign('cancelling', { beforeCancel: 'running' }), { type: 'cancelReplied', id }, 'gone', [cancelledWarning]],

    // Replies and completion.
    ['a failed reply ends a running download with its text', ours('running'), { type: 'replied', id, error: 'Failed to write /music/kit.wav' }, 'gone', [{ kind: 'notify', message: 'Failed to write /music/kit.wav', severity: 'error', failedProduct: 'Night Drums' }]],
    ['a successful reply changes nothing visible', ours('running'), { type: 'replied', id }, 'running', []],
    ['a reply nobody waits for is not heard', foreign('running'), { type: 'replied', id, error: 'Failed' }, 'running', []],
    ['a refused download ends with its completion event as an error', ours('running'), done(400), 'gone', reloadAndTell('error')],
    ['a paused download that completes goes as well', onDisk('paused'), done(200), 'gone', reloadAndTell('success')],
  ];

  it.each(cases)('%s', (_, from, action, phase, effects) => {
    const { after, effects: done } = run(from, action);
    expect(after?.phase ?? 'gone').toBe(phase);
    expect(done).toEqual(effects);
  });

  it.each<[string, DownloadAction]>([
    ['pause', { type: 'pauseRequested', id: 'other' }],
    ['resume', { type: 'resumeRequested', id: 'other' }],
    ['cancel', { type: 'cancelRequested', id: 'other' }],
    ['cancel answer', { type: 'cancelReplied', id: 'other' }],
    ['reply', { type: 'replied', id: 'other', error: 'x' }],
    ['transfer', { type: 'transferred', payload: transfer({ id: 'other' }) }],
  ])('a %s for an id without a card leaves the very same map', (_, action) => {
    const from = ours('running');
    expect(stepDownloads(from, action)).toEqual({ downloads: from, effects: [] });
    expect(stepDownloads(from, action).downloads).toBe(from);
  });

  it('tells a failure once: the completion event ends the card and the reply after it is not heard', () => {
    const { downloads, effects } = run(ours('running'), done(400), { type: 'replied', id, error: 'Download was refused' });
    expect(downloads).toEqual({});
    expect(effects).toEqual([]);
  });

  it('reloads and tells a completion event that has no card', () => {
    const { downloads, effects } = run(frozen({}), done(200));
    expect(downloads).toEqual({});
    expect(effects).toEqual(reloadAndTell('success'));
  });
});

describe('starting, resuming and restoring', () => {
  it('starts with an Initializing card and hands the job to the native side', () => {
    const { after, effects } = run(frozen({}), {
      type: 'started',
      id,
      product: { name: 'Night Drums', tag: 'sdk', size: '120.00 MB' },
      params,
    });
    expect(after).toEqual({
      entry: { name: 'Night Drums', tag: 'sdk', size: '120.00 MB', progress: 0, status: 'Initializing...' },
      phase: 'running',
      awaitingReply: true,
      params,
    });
    expect(effects).toEqual([{ kind: 'download', id, params }]);
  });

  it('resumes with the job starting over from its look-up, the bar where the bytes on disk put it', () => {
    const { after } = run(ours('running'), { type: 'pauseRequested', id }, { type: 'replied', id, error: 'Download paused' }, { type: 'resumeRequested', id });
    expect(after).toMatchObject({ phase: 'running', awaitingReply: true, entry: { progress: 40, status: 'Initializing...' } });
  });

  it('shows each unfinished download as a paused card, the bar at its share of 85, and tells each warning', () => {
    const started = run(frozen({}), {
      type: 'started',
      id: 'new',
      product: { name: 'Fresh', tag: 'plugin' },
      params: { ...params, downloadId: 'new' },
    }).downloads;
    const record = { productCode: 'C', product_name: 'Old Kit', tag: 'sdk', installDir: '/kits', received: 300, total: 1000 };
    const { downloads, effects } = stepDownloads(started, {
      type: 'restored',
      downloads: [
        { ...record, downloadId: 'half' },
        { ...record, downloadId: 'unknown-length', total: 0 },
        { ...record, downloadId: 'new' },
        { ...record, downloadId: 'half', product_name: 'Duplicate' },
      ],
      warnings: ['Dropped a damaged record', 'Dropped another'],
    });
    expect(Object.keys(downloads)).toEqual(['new', 'half', 'unknown-length']);
    expect(downloads.half).toEqual({
      entry: { name: 'Old Kit', tag: 'sdk', progress: 25.5, status: 'Paused' },
      phase: 'paused',
      awaitingReply: false,
      params: { productCode: 'C', downloadId: 'half', installDir: '/kits' },
    });
    expect(downloads['unknown-length'].entry.progress).toBe(0);
    // A download the page already follows keeps its own state.
    expect(downloads.new).toBe(started.new);
    expect(effects).toEqual([
      { kind: 'notify', message: 'Dropped a damaged record', severity: 'warn' },
      { kind: 'notify', message: 'Dropped another', severity: 'warn' },
    ]);
  });

  it('gives a job followed through its events the params of its record, keeping its phase', () => {
    const record = { downloadId: id, productCode: 'C', product_name: 'N', tag: 'sdk', installDir: '/k', received: 1, total: 2 };
    const { after } = run(foreign('paused'), { type: 'restored', downloads: [record], warnings: [] });
    expect(after).toMatchObject({ phase: 'paused', params: { productCode: 'C', downloadId: id, installDir: '/k' }, entry });
  });
});

describe('events on a card', () => {
  it('creates a card from a progress event alone, as after a page reload', () => {
    const { after } = run(frozen({}), { type: 'progressed', payload: progress({ progress: 33.5 }) });
    expect(after).toEqual({ entry: { ...entry, progress: 33.5 }, phase: 'running', awaitingReply: false });
  });

  it('keeps the very same map for an event that changes nothing, and still warns of a status that is not 200', () => {
    const from = ours('running', { entry: { ...entry, progress: 50 } });
    expect(stepDownloads(from, { type: 'progressed', payload: progress() }).downloads).toBe(from);
    // Within the same whole percent the card looks the same: no new state, no redraw.
    expect(stepDownloads(from, { type: 'progressed', payload: progress({ progress: 50.4 }) }).downloads).toBe(from);
    const moved = stepDownloads(from, { type: 'progressed', payload: progress({ progress: 50.5 }) }).downloads;
    expect(moved[id].entry.progress).toBe(50.5);
    const warned = stepDownloads(from, { type: 'progressed', payload: progress({ status: 503, statusMessage: 'Slow mirror' }) });
    expect(warned.downloads[id].entry.status).toBe('Slow mirror');
    expect(warned.effects).toEqual([{ kind: 'notify', message: 'Slow mirror', severity: 'warn' }]);
  });

  it('writes the transfer line, draws nothing for one that reads the same, and drops it when unpacking starts', () => {
    const first = run(ours('running'), { type: 'transferred', payload: transfer() });
    expect(first.after?.transferLine).toBe('50 MB of 120 MB · 10 MB/s · 7 s left');

    // Another second, another byte count, the same text.
    const same = stepDownloads(first.downloads, { type: 'transferred', payload: transfer({ received: 50 * MiB + 1000, secondsLeft: 6.6 }) });
    expect(same.downloads).toBe(first.downloads);

    const stalled = run(first.downloads, { type: 'transferred', payload: transfer({ stalledSeconds: 20, attempt: 2 }) });
    expect(stalled.after?.transferLine).toBe('50 MB of 120 MB · No data for 20 s, waiting... · attempt 2 of 5');

    const unpacking = run(stalled.downloads, { type: 'progressed', payload: progress({ progress: 85, statusMessage: 'Unzipping...', size: undefined }) });
    expect(unpacking.after?.transferLine).toBeUndefined();
  });

  it('shows no transfer line on a pausing or paused card', () => {
    const pausing = run(ours('running', { transferLine: '1 MB · 1 MB/s' }), { type: 'pauseRequested', id });
    expect(pausing.after?.transferLine).toBeUndefined();
    const late = stepDownloads(pausing.downloads, { type: 'transferred', payload: transfer() });
    expect(late.downloads).toBe(pausing.downloads);
    const paused = run(pausing.downloads, { type: 'replied', id, error: 'Download paused' });
    expect(paused.after?.transferLine).toBeUndefined();
  });

  it('turns a card that came back paused into a running one when its bytes flow, as after a reload', () => {
    const restored = { entry: { ...entry, status: 'Paused' }, phase: 'paused' as const, awaitingReply: false, params };
    const { after } = run(frozen({ [id]: restored }), { type: 'transferred', payload: transfer() });
    expect(after).toMatchObject({ phase: 'running', entry: { status: 'Downloading...' }, transferLine: '50 MB of 120 MB · 10 MB/s · 7 s left' });
  });

  it('ignores events whose id is not a text', () => {
    const from = frozen({});
    expect(stepDownloads(from, { type: 'progressed', payload: progress({ id: 7 as never }) }).downloads).toBe(from);
    expect(stepDownloads(from, { type: 'transferred', payload: transfer({ id: null as never }) }).downloads).toBe(from);
  });
});
