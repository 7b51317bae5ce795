import { act, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeBridge, type FakeBridge } from '../../testing/fakeBridge';
import { installedProduct } from '../../testing/products';
import { renderWithProviders } from '../../testing/renderWithProviders';
import { toasts } from '../../testing/toasts';
import { useDownload, useLibrary, useLibraryShelf, type LibraryState, type ProductEntry } from '../../shared/library/useLibrary';

let state: LibraryState;
function Probe() {
  state = useLibrary();
  return null;
}

function record(key: string, installPath: string) {
  return installedProduct(key, { install_path: installPath });
}

const kit: ProductEntry = { name: 'Night Drums', tag: 'sdk', size: '120.00 MB', price: 10 };
const uuidV4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

async function flush() {
  await act(async () => {});
}

describe('library loads', () => {
  afterEach(() => vi.restoreAllMocks());

  it('loads the library at mount and replaces it as a whole on every load', async () => {
    const bridge = createFakeBridge({
      libraryText: JSON.stringify({ a: record('a', '/p/a'), b: record('b', '/p/b') }),
    });
    renderWithProviders(<Probe />, { bridge });
    await flush();
    expect(bridge.calls('get_library')).toHaveLength(1);
    expect(Object.keys(state.library)).toEqual(['a', 'b']);

    bridge.respond('get_library', () => JSON.stringify({ c: record('c', '/p/c') }));
    await act(async () => state.refresh());
    expect(Object.keys(state.library)).toEqual(['c']);
  });

  it.each([
    ['a text that is not JSON', () => 'not json'],
    ['JSON that is not an object', () => '[1, 2]'],
    ['JSON null', () => 'null'],
    [
      'a failed command',
      () => {
        throw new Error('Failed to acquire lock!');
      },
    ],
  ])('keeps the library it has after %s, telling nobody', async (_, responder) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = createFakeBridge({ libraryText: JSON.stringify({ a: record('a', '/p/a') }) });
    renderWithProviders(<Probe />, { bridge });
    await flush();

    bridge.respond('get_library', responder);
    await act(async () => state.refresh());
    expect(Object.keys(state.library)).toEqual(['a']);
    expect(toasts()).toEqual([]);
  });
});

describe('folder validity poll', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  async function tick() {
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
  }

  // The fake's answer to a list of folders: each as `exists` says.
  const answerEach = (exists: (path: string) => boolean) => ({ paths }: Record<string, unknown>) =>
    (paths as string[]).map(exists);

  it('answers false until the first results, then stores each product by its own key', async () => {
    bridge = createFakeBridge({
      libraryText: JSON.stringify({ a: record('a', '/p/a'), b: record('b', '/p/b') }),
    });
    renderWithProviders(<Probe />, { bridge });
    await flush();

    await act(async () => {
      vi.advanceTimersByTime(1999);
    });
    expect(bridge.calls('validate_paths')).toHaveLength(0);
    expect(state.isValid('a')).toBe(false);

    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    // One call for every folder, not one each.
    const [list] = bridge.pending('validate_paths');
    expect(list.args).toEqual({ paths: ['/p/a', '/p/b'] });
    expect(bridge.calls('validate_path')).toHaveLength(0);

    await list.resolve([true, false]);
    expect([state.isValid('a'), state.isValid('b'), state.folderMissing('b'), state.isValid('unknown')]).toEqual([
      true,
      false,
      true,
      false,
    ]);
  });

  it('follows a folder that goes away and comes back, and keeps the last result on a failed test', async () => {
    const present = new Set(['/p/a']);
    bridge = createFakeBridge({ libraryText: JSON.stringify({ a: record('a', '/p/a') }) });
    bridge.respond('validate_paths', answerEach((path) => present.has(path)));
    renderWithProviders(<Probe />, { bridge });
    await flush();

    await tick();
    expect(state.isValid('a')).toBe(true);
    // The same answer again leaves the state as it was: no redraw of the views.
    const before = state;
    await tick();
    expect(state).toBe(before);

    present.delete('/p/a');
    await tick();
    expect(state.isValid('a')).toBe(false);

    present.add('/p/a');
    await tick();
    expect(state.isValid('a')).toBe(true);

    // Neither a failed call nor a failed test of one folder (null) changes what shows.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.respond('validate_paths', () => {
      throw new Error('bridge gone');
    });
    await tick();
    expect(state.isValid('a')).toBe(true);
    present.delete('/p/a');
    bridge.respond('validate_paths', () => [null]);
    await tick();
    expect(state.isValid('a')).toBe(true);
    expect(bridge.calls('validate_paths')).toHaveLength(6);
  });

  it('checks each folder alone while a list waits for a hung one, and a late list undoes no later result', async () => {
    bridge = createFakeBridge({
      libraryText: JSON.stringify({ hung: record('hung', '/mnt/dead/a'), ok: record('ok', '/p/ok') }),
    });
    // A dead mount answers only when the test says so; the other folder at once.
    let answerHung: (valid: boolean) => void = () => {};
    const hung = new Promise<boolean>((resolve) => {
      answerHung = resolve;
    });
    let okThere = true;
    bridge.respond('validate_path', ({ path }) => (path === '/p/ok' ? okThere : hung));
    bridge.respond('validate_paths', ({ paths }) =>
      hung.then((valid) => (paths as string[]).map((path) => (path === '/p/ok' ? true : valid))),
    );
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const asked = (path: string) => bridge.calls('validate_path').filter((call) => call.args.path === path).length;

    await tick();
    await tick();
    await tick();
    // The dead folder is asked about alone once, while that call waits; the
    // other one every tick, and what it finds shows.
    expect(bridge.calls('validate_paths')).toHaveLength(1);
    expect([asked('/mnt/dead/a'), asked('/p/ok')]).toEqual([1, 2]);
    expect(state.isValid('ok')).toBe(true);
    okThere = false;
    await tick();
    expect(state.folderMissing('ok')).toBe(true);

    // The list from before the folder went answers that it was there: too late.
    await act(async () => answerHung(false));
    expect(state.folderMissing('ok')).toBe(true);
    expect(state.folderMissing('hung')).toBe(true);

    // With nothing waiting, one list for every folder again.
    await tick();
    expect(bridge.calls('validate_paths')).toHaveLength(2);
    expect(bridge.calls('validate_paths')[1].args).toEqual({ paths: ['/mnt/dead/a', '/p/ok'] });
  });

  it('tests the folders of the latest library and makes no calls for an empty one', async () => {
    bridge = createFakeBridge({ libraryText: '{}' });
    bridge.respond('validate_paths', answerEach(() => true));
    renderWithProviders(<Probe />, { bridge });
    await flush();
    await tick();
    await tick();
    expect(bridge.calls('validate_paths')).toHaveLength(0);

    bridge.respond('get_library', () => JSON.stringify({ n: record('n', '/p/new') }));
    await act(async () => state.refresh());
    await tick();
    expect(bridge.calls('validate_paths').map((call) => call.args.paths)).toEqual([['/p/new']]);
    expect(state.isValid('n')).toBe(true);
  });

  it('stops the poll and drops its listeners at unmount', async () => {
    bridge = createFakeBridge();
    const { unmount } = renderWithProviders(<Probe />, { bridge });
    await flush();
    expect(bridge.listenerCount('download-progress')).toBe(1);
    expect(bridge.listenerCount('done_adding_product')).toBe(1);
    expect(bridge.listenerCount('download-transfer')).toBe(1);

    unmount();
    await flush();
    expect(bridge.listenerCount('download-progress')).toBe(0);
    expect(bridge.listenerCount('done_adding_product')).toBe(0);
    expect(bridge.listenerCount('download-transfer')).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('downloads', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
  });

  async function start(code: string, product: ProductEntry, dir: string): Promise<string> {
    await act(async () => state.addProductWithCode(code, product, dir));
    const call = bridge.calls('download_product').at(-1)!;
    return (call.args.params as { downloadId: string }).downloadId;
  }

  function progress(id: string, value: unknown, extra: Record<string, unknown> = {}) {
    return {
      id,
      progress: value,
      product_name: 'Night Drums',
      tag: 'sdk',
      size: '120.00 MB',
      status: 200,
      statusMessage: 'Downloading...',
      ...extra,
    };
  }

  it('shows an Initializing entry at once and hands the job to the native side', async () => {
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('CODE 1', kit, '/music');

    expect(id).toMatch(uuidV4);
    expect(bridge.calls('download_product')[0].args).toEqual({
      params: { productCode: 'CODE 1', downloadId: id, installDir: '/music' },
    });
    expect(state.downloading).toEqual({
      [id]: { name: 'Night Drums', tag: 'sdk', size: '120.00 MB', progress: 0, status: 'Initializing...' },
    });
  });

  it("redraws with a download's step only its own card: not the list, not another card", async () => {
    const drawings: Record<string, number> = { list: 0 };
    function Card({ id }: { id: string }) {
      drawings[id] = (drawings[id] ?? 0) + 1;
      useDownload(id);
      return null;
    }
    function List() {
      drawings.list++;
      return useLibraryShelf().downloadIds.map((id) => <Card key={id} id={id} />);
    }
    renderWithProviders(
      <>
        <Probe />
        <List />
      </>,
      { bridge },
    );
    await flush();
    const first = await start('A', kit, '/one');
    const second = await start('B', kit, '/two');
    const before = { ...drawings };
    expect(Object.keys(before)).toEqual(['list', first, second]);

    await bridge.emit('download-progress', progress(first, 10));
    await bridge.emit('download-progress', progress(first, 20));
    expect(drawings).toEqual({ ...before, [first]: before[first] + 2 });
    expect(state.downloading[first].progress).toBe(20);
  });

  it('keeps both entries of two interleaved downloads of the same product, each ended by its own event', async () => {
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const first = await start('A', kit, '/one');
    const second = await start('A', kit, '/two');
    expect(first).not.toBe(second);

    await bridge.emit('download-progress', progress(first, 10));
    await bridge.emit('download-progress', progress(second, 5));
    await bridge.emit('download-progress', progress(first, 40));
    await bridge.emit('download-progress', progress(second, 85, { size: undefined, statusMessage: 'Unzipping...' }));

    expect(Object.keys(state.downloading)).toEqual([first, second]);
    expect(state.downloading[first]).toEqual({
      name: 'Night Drums',
      tag: 'sdk',
      size: '120.00 MB',
      progress: 40,
      status: 'Downloading...',
    });
    // The extraction form has no size member: the entry's size is emptied.
    expect(state.downloading[second]).toEqual({
      name: 'Night Drums',
      tag: 'sdk',
      size: undefined,
      progress: 85,
      status: 'Unzipping...',
    });

    const loadsBefore = bridge.calls('get_library').length;
    await bridge.emit('done_adding_product', { downloadId: second, status: 200, message: 'Downloaded Night Drums' });
    expect(Object.keys(state.downloading)).toEqual([first]);
    await bridge.emit('download-progress', progress(first, 60));
    expect(state.downloading[first].progress).toBe(60);
    await bridge.emit('done_adding_product', { downloadId: first, status: 200, message: 'Downloaded Night Drums' });

    expect(state.downloading).toEqual({});
    expect(bridge.calls('get_library')).toHaveLength(loadsBefore + 2);
    expect(toasts()).toEqual([
      ['success', 'Downloaded Night Drums'],
      ['success', 'Downloaded Night Drums'],
    ]);
  });

  it.each([
    [200, 'success'],
    [400, 'error'],
    [500, 'error'],
  ])('ends a download whose completion (status %s) comes before any progress, with a %s toast', async (status, severity) => {
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('REFUSED', kit, '/music');
    const loadsBefore = bridge.calls('get_library').length;

    await bridge.emit('done_adding_product', { downloadId: id, status, message: 'The message' });
    expect(state.downloading).toEqual({});
    expect(bridge.calls('get_library')).toHaveLength(loadsBefore + 1);
    expect(toasts()).toEqual([[severity, 'The message']]);
  });

  it('reloads and toasts for a completion event that has no entry', async () => {
    renderWithProviders(<Probe />, { bridge });
    await flush();
    await bridge.emit('done_adding_product', { downloadId: 'gone', status: 200, message: 'Downloaded X' });
    expect(bridge.calls('get_library')).toHaveLength(2);
    expect(toasts()).toEqual([['success', 'Downloaded X']]);
  });

  it('creates an entry from a progress event alone, as after a page reload', async () => {
    renderWithProviders(<Probe />, { bridge });
    await flush();
    await bridge.emit('download-progress', progress('from-before', 33.5));
    expect(state.downloading['from-before']).toMatchObject({ progress: 33.5, status: 'Downloading...' });
  });

  it('warns with the status text of a progress event whose status is not 200 and keeps following it', async () => {
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('A', kit, '/music');
    await bridge.emit('download-progress', progress(id, 20, { status: 503, statusMessage: 'Slow mirror' }));
    expect(state.downloading[id]).toMatchObject({ progress: 20, status: 'Slow mirror' });
    expect(toasts()).toEqual([['warn', 'Slow mirror']]);
    await bridge.emit('download-progress', progress(id, 30));
    expect(state.downloading[id]).toMatchObject({ progress: 30, status: 'Downloading...' });
  });

  it.each([null, 'fifty', Infinity, NaN, undefined])(
    'never takes the non-finite progress %s, keeping the last one',
    async (bad) => {
      renderWithProviders(<Probe />, { bridge });
      await flush();
      const id = await start('A', kit, '/music');
      await bridge.emit('download-progress', progress(id, 12.5));
      await bridge.emit('download-progress', progress(id, bad));
      expect(state.downloading[id].progress).toBe(12.5);
    },
  );

  it('removes the entry and tells the error reply in plain words, keeping its text as details', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const failing = await start('A', kit, '/music');
    const running = await start('B', kit, '/music');
    await bridge.emit('download-progress', progress(failing, 50, { product_name: 'Harbor Drums' }));

    const technical = 'invalid Zip archive: end of central directory not found';
    await bridge.pending('download_product')[0].reject(technical);
    expect(Object.keys(state.downloading)).toEqual([running]);
    expect(toasts()).toEqual([
      ['error', 'Harbor Drums could not be installed: the download was damaged. Try again.'],
    ]);
    expect(screen.getByRole('alert')).toHaveTextContent('Details');
    expect(screen.getByText(technical)).toBeInTheDocument();
    expect(errors).toHaveBeenCalledWith('Installation failed:', technical);
  });

  it('reports a refused download once: the completion event, not the error reply after it', async () => {
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('A', kit, '/music');
    await bridge.emit('done_adding_product', {
      downloadId: id,
      status: 400,
      message: 'Download was refused. Please contact the support team.',
    });
    await bridge.pending('download_product')[0].reject('Download was refused');

    expect(state.downloading).toEqual({});
    expect(toasts()).toEqual([['error', 'Download was refused. Please contact the support team.']]);
  });

  it('does nothing more when the reply of a finished download arrives', async () => {
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('A', kit, '/music');
    await bridge.emit('done_adding_product', { downloadId: id, status: 200, message: 'Downloaded A' });
    await bridge.pending('download_product')[0].resolve(null);
    expect(toasts()).toEqual([['success', 'Downloaded A']]);
  });

  it('cancels once through cancel_download and, when the job has stopped, drops the card with one warning', async () => {
    bridge.respond('cancel_download', () => null);
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('HARBOR', kit, '/music');
    await bridge.emit('download-progress', progress(id, 30, { product_name: 'Harbor Drums' }));

    await act(async () => state.cancelDownload(id));
    await act(async () => state.cancelDownload(id));
    expect(bridge.calls('cancel_download').map((call) => call.args)).toEqual([{ downloadId: id }]);
    // The card stays until the job says it has stopped.
    expect(Object.keys(state.downloading)).toEqual([id]);

    await bridge.pending('download_product')[0].reject('Download cancelled');
    expect(state.downloading).toEqual({});
    expect(toasts()).toEqual([['warn', 'Cancelled Harbor Drums']]);
  });

  it('tells only the success when the job finished before the cancel reached it', async () => {
    bridge.respond('cancel_download', () => null);
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('A', kit, '/music');
    await act(async () => state.cancelDownload(id));
    await bridge.emit('done_adding_product', { downloadId: id, status: 200, message: 'Downloaded Night Drums' });
    await bridge.pending('download_product')[0].resolve(null);
    expect(state.downloading).toEqual({});
    expect(toasts()).toEqual([['success', 'Downloaded Night Drums']]);
  });

  it('pauses a download of this page when its job says so, and resumes it with the same ids', async () => {
    bridge.respond('pause_download', () => null);
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('NIGHT', kit, '/music');
    await bridge.emit('download-progress', progress(id, 40));

    await act(async () => state.pauseDownload(id));
    await act(async () => state.pauseDownload(id));
    expect(bridge.calls('pause_download').map((call) => call.args)).toEqual([{ downloadId: id }]);
    expect(state.downloads[id].phase).toBe('pausing');
    // Not resumable before the job has stopped.
    await act(async () => state.resumeDownload(id));
    expect(bridge.calls('download_product')).toHaveLength(1);

    await bridge.pending('download_product')[0].reject('Download paused');
    expect(state.downloads[id].phase).toBe('paused');
    expect(toasts()).toEqual([]);

    await act(async () => state.resumeDownload(id));
    expect(bridge.calls('download_product').map((call) => call.args)).toEqual([
      { params: { productCode: 'NIGHT', downloadId: id, installDir: '/music' } },
      { params: { productCode: 'NIGHT', downloadId: id, installDir: '/music' } },
    ]);
    expect(state.downloading[id]).toMatchObject({ progress: 40, status: 'Initializing...' });

    await bridge.emit('done_adding_product', { downloadId: id, status: 200, message: 'Downloaded Night Drums' });
    await bridge.pending('download_product')[0].resolve(null);
    expect(state.downloading).toEqual({});
    expect(toasts()).toEqual([['success', 'Downloaded Night Drums']]);
  });

  it('removes what a pause kept when the cancel came while the job was pausing', async () => {
    bridge.respond('pause_download', () => null);
    bridge.respond('cancel_download', () => null);
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('NIGHT', kit, '/music');
    await act(async () => state.pauseDownload(id));
    await act(async () => state.cancelDownload(id));
    // The pause stopped the job before the cancel reached it.
    await bridge.pending('download_product')[0].reject('Download paused');
    expect(bridge.calls('cancel_download').map((call) => call.args)).toEqual([{ downloadId: id }, { downloadId: id }]);
    expect(state.downloading).toEqual({});
    expect(toasts()).toEqual([['warn', 'Cancelled Night Drums']]);
  });

  it('draws nothing again for a transfer event that reads as the last one did', async () => {
    renderWithProviders(<Probe />, { bridge });
    await flush();
    const id = await start('A', kit, '/music');
    await bridge.emit('download-progress', progress(id, 20));
    const transfer = { id, received: 5 * 2 ** 20, total: 50 * 2 ** 20, bytesPerSecond: 2 ** 20, secondsLeft: 45, stalledSeconds: 0, attempt: 1, attempts: 5 };
    await bridge.emit('download-transfer', transfer);
    expect(state.downloads[id].transferLine).toBe('5 MB of 50 MB · 1 MB/s · 45 s left');
    const before = state;
    await bridge.emit('download-transfer', { ...transfer, received: transfer.received + 4096, secondsLeft: 44.6 });
    expect(state).toBe(before);
  });

  it.each([
    ['a failed command', () => { throw new Error('bridge gone'); }],
    ['an answer of the wrong shape', () => ({ downloads: 'all', warnings: [7] })],
  ])('starts with no paused downloads after %s', async (_, responder) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.respond('get_unfinished_downloads', responder);
    renderWithProviders(<Probe />, { bridge });
    await flush();
    expect(bridge.calls('get_unfinished_downloads')).toHaveLength(1);
    expect(state.downloads).toEqual({});
    expect(toasts()).toEqual([]);
  });

  it('drops the card of a download started before a reload as soon as its cancel is sent', async () => {
    bridge.respond('cancel_download', () => null);
    renderWithProviders(<Probe />, { bridge });
    await flush();
    await bridge.emit('download-progress', progress('from-before', 50, { product_name: 'Glass Pads' }));
    await act(async () => state.cancelDownload('from-before'));
    expect(state.downloading).toEqual({});
    expect(toasts()).toEqual([['warn', 'Cancelled Glass Pads']]);
  });
});
