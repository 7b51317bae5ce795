import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { eulaUrl, termsUrl } from '../../shared/config';
import { createFakeBridge, type FakeBridge } from '../../testing/fakeBridge';
import {
  answerCoverReads,
  coverSource,
  installedProduct,
  libraryText,
  productCard,
  renderLayout,
} from '../../testing/products';
import { toasts } from '../../testing/toasts';
import { reloadPage } from './reloadPage';

vi.mock('./reloadPage', () => ({ reloadPage: vi.fn() }));

const pads = installedProduct('pads', {
  product_name: 'Deep Pads',
  size: '812.40 MB',
  specs: '24 bit WAV, 120 presets',
  tag: 'sdk',
  release_date: '2023-11-02',
  description: 'Slow evolving pads.',
  install_path: '/music/Deep Pads',
});
const synth = installedProduct('synth', {
  product_name: 'Wave Synth',
  specs: '',
  tag: 'plugin',
  install_path: '/music/Wave Synth',
});

/** Folders that exist as far as the folder tests know. */
let existing: Set<string>;

async function setUp(...products: typeof pads[]) {
  const bridge = createFakeBridge({ libraryText: libraryText(...products) });
  bridge.respond('validate_paths', ({ paths }) => (paths as string[]).map((path) => existing.has(path)));
  await renderLayout(bridge);
  return bridge;
}

async function pick(bridge: FakeBridge, name: string) {
  await userEvent.click(productCard(name));
  await answerCoverReads(bridge);
}

/** Lets the validity poll run once. */
async function pollOnce() {
  await act(async () => vi.advanceTimersByTime(2000));
}

function rightPane() {
  return screen.getByTestId('right-pane');
}

function detail() {
  return within(rightPane());
}

beforeEach(() => {
  existing = new Set();
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  vi.mocked(reloadPage).mockClear();
});

afterEach(() => vi.useRealTimers());

describe('product detail view', () => {
  it('shows the record: cover once read, name, size and specs, chip, release date, description', async () => {
    const bridge = await setUp(pads);
    await answerCoverReads(bridge);
    await userEvent.click(productCard('Deep Pads'));
    expect(detail().getByText('Loading image...')).toBeInTheDocument();

    const detailReads = bridge.pending('read_image_file');
    expect(detailReads.map((call) => call.args)).toEqual([{ path: pads.image_path }]);
    await answerCoverReads(bridge);
    expect(detail().queryByText('Loading image...')).not.toBeInTheDocument();
    const covers = detail().getAllByRole('img', { name: 'Deep Pads' });
    expect(covers.map((img) => img.getAttribute('src'))).toEqual([coverSource(pads.image_path)]);

    expect(detail().getByRole('heading', { name: 'Deep Pads' })).toBeInTheDocument();
    expect(detail().getByText(/^812\.40 MB/).textContent).toBe(
      '812.40 MB \u00a0 • \u00a0 24 bit WAV, 120 presets',
    );
    expect(detail().getByText('Sound Design Kit')).toBeInTheDocument();
    const release = detail().getByText('Release Date:');
    expect(release.tagName).toBe('B');
    expect(release.parentElement?.textContent).toBe('Release Date: 2023-11-02');
    expect(detail().getByText('Slow evolving pads.')).toBeInTheDocument();
  });

  it('ends the size line with the separator when the specs are empty', async () => {
    const bridge = await setUp(synth);
    await pick(bridge, 'Wave Synth');
    expect(detail().getByText(/^1\.00 MB/).textContent).toBe('1.00 MB \u00a0 • \u00a0 ');
  });

  it('keeps showing "Loading image..." when the cover cannot be read', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bare = installedProduct('bare', { product_name: 'Bare Loops', image_path: '' });
    const bridge = await setUp(bare);
    await userEvent.click(productCard('Bare Loops'));
    for (const call of bridge.pending('read_image_file')) {
      await call.reject('No such file or directory (os error 2)');
    }
    expect(detail().getByText('Loading image...')).toBeInTheDocument();
    expect(errors).toHaveBeenCalledWith('Failed to load image:', expect.any(Error));
  });

  it('replaces cover, texts and actions when another product is picked, ignoring a late cover', async () => {
    existing.add(synth.install_path);
    const bridge = await setUp(pads, synth);
    await answerCoverReads(bridge);
    await pollOnce();
    await userEvent.click(productCard('Deep Pads'));
    const padsRead = bridge.pending('read_image_file')[0];
    expect(detail().getByRole('button', { name: 'Search' })).toBeInTheDocument();

    await userEvent.click(productCard('Wave Synth'));
    await padsRead.resolve(btoa('cover of the pads'));
    expect(detail().getByText('Loading image...')).toBeInTheDocument();
    await answerCoverReads(bridge);
    expect(detail().getByRole('img', { name: 'Wave Synth' })).toHaveAttribute(
      'src',
      coverSource(synth.image_path),
    );
    expect(detail().getByRole('heading', { name: 'Wave Synth' })).toBeInTheDocument();
    expect(detail().queryByText('Slow evolving pads.')).not.toBeInTheDocument();
    expect(detail().getByText('Audio Plugin')).toBeInTheDocument();
    expect(detail().getByRole('button', { name: 'Open' })).toBeInTheDocument();
  });

  it('follows the current record after a reload, and shows nothing once the record is gone', async () => {
    const bridge = await setUp(pads, synth);
    await pick(bridge, 'Deep Pads');

    const renamed = { ...pads, product_name: 'Deep Pads II', description: 'Now longer.' };
    bridge.respond('get_library', () => libraryText(renamed, synth));
    await bridge.emit('done_adding_product', { downloadId: 'x', status: 200, message: 'ok' });
    expect(detail().getByRole('heading', { name: 'Deep Pads II' })).toBeInTheDocument();
    expect(detail().getByText('Now longer.')).toBeInTheDocument();

    bridge.respond('get_library', () => libraryText(synth));
    await bridge.emit('done_adding_product', { downloadId: 'y', status: 200, message: 'ok' });
    expect(detail().queryByRole('heading')).not.toBeInTheDocument();
    expect(detail().queryByText(/Release Date/)).not.toBeInTheDocument();
    expect([...rightPane().children].map((child) => child.textContent)).toEqual(['']);
  });
});

describe('action row', () => {
  it('offers "Search" until the folder tests valid, then "Open", and back when it goes', async () => {
    existing.add(pads.install_path);
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    expect(detail().getByRole('button', { name: 'Search' })).toBeInTheDocument();
    expect(detail().queryByRole('button', { name: 'Open' })).not.toBeInTheDocument();

    await pollOnce();
    expect(detail().getByRole('button', { name: 'Open' })).toBeInTheDocument();
    expect(detail().queryByRole('button', { name: 'Search' })).not.toBeInTheDocument();

    existing.clear();
    await pollOnce();
    expect(detail().getByRole('button', { name: 'Search' })).toBeInTheDocument();
  });

  it('opens the recorded folder with "Open" and the two documents with "BULA" and "EULA"', async () => {
    existing.add(pads.install_path);
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await pollOnce();

    await userEvent.click(detail().getByRole('button', { name: 'Open' }));
    await userEvent.click(detail().getByRole('button', { name: 'BULA' }));
    await userEvent.click(detail().getByRole('button', { name: 'EULA' }));
    const sent = bridge.invocations
      .filter((call) => ['open_folder', 'opener:open_url'].includes(call.name))
      .map((call) => [call.name, call.args]);
    expect(sent).toEqual([
      ['open_folder', { path: '/music/Deep Pads' }],
      ['opener:open_url', { url: termsUrl }],
      ['opener:open_url', { url: eulaUrl }],
    ]);
    expect(termsUrl).toMatch(/\/terms-conditions$/);
    expect(eulaUrl).toMatch(/\/eula$/);
  });

  it('tells of an "Open" that found no application, and of a failed document link only on the console', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    existing.add(pads.install_path);
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await pollOnce();
    await userEvent.click(detail().getByRole('button', { name: 'EULA' }));
    await bridge.pending('opener:open_url')[0].reject('Not allowed');
    expect(screen.queryAllByRole('alert')).toEqual([]);
    await userEvent.click(detail().getByRole('button', { name: 'Open' }));
    await bridge.pending('open_folder')[0].reject('No application is registered as handling this file');
    const toast = screen.getByRole('alert');
    expect(toast).toHaveTextContent(
      'The folder of Deep Pads could not be opened: no application to show folders was found.',
    );
    expect(within(toast).getByText('No application is registered as handling this file')).toBeInTheDocument();
    expect(errors).toHaveBeenCalledTimes(2);
  });
});

describe('reconnect dialog', () => {
  function dialog() {
    return within(screen.getByRole('dialog', { name: 'Reconnect Asset Folder' }));
  }

  async function answerPicker(bridge: FakeBridge, folder: string | null) {
    await userEvent.click(dialog().getByRole('button', { name: 'Select Path' }));
    const [call] = bridge.pending('dialog:open');
    expect(call.args).toEqual({ directory: true, multiple: false });
    await call.resolve(folder);
  }

  it('names the folder the product was expected in before any pick', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Search' }));
    const expected =
      'Deep Pads was installed in /music/Deep Pads, which cannot be found. Select the folder that holds it now.';
    expect(screen.getByRole('dialog', { name: 'Reconnect Asset Folder' })).toHaveAccessibleDescription(expected);
    await answerPicker(bridge, '/backup/Deep Pads');
    expect(dialog().getByText(expected)).toBeInTheDocument();
    expect(dialog().getByText('/backup/Deep Pads')).toBeInTheDocument();
  });

  it('shows only "Select Path" until a folder is chosen, and a cancelled pick keeps it so', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Search' }));
    expect(dialog().getAllByRole('button').map((button) => button.textContent)).toEqual([
      'Select Path',
    ]);
    await answerPicker(bridge, null);
    expect(dialog().getAllByRole('button').map((button) => button.textContent)).toEqual([
      'Select Path',
    ]);
  });

  it('keeps the chosen folder through a cancelled pick and through closing the dialog', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Search' }));
    await answerPicker(bridge, '/backup/Deep Pads');
    await answerPicker(bridge, null);
    expect(dialog().getByText('/backup/Deep Pads')).toBeInTheDocument();

    await userEvent.click(dialog().getByRole('button', { name: 'Abort' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await userEvent.click(detail().getByRole('button', { name: 'Search' }));
    expect(dialog().getByText('/backup/Deep Pads')).toBeInTheDocument();
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await userEvent.click(detail().getByRole('button', { name: 'Search' }));
    expect(dialog().getAllByRole('button').map((button) => button.textContent)).toEqual([
      'Select Path',
      'Set Path',
      'Abort',
    ]);
    expect(bridge.calls('change_install_path')).toEqual([]);
  });

  it('"Set Path" sends the chosen folder, reloads on the reply, and "Open" then opens the new folder', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Search' }));
    await answerPicker(bridge, '/backup/Deep Pads');
    await userEvent.click(dialog().getByRole('button', { name: 'Set Path' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());

    const [relocation] = bridge.pending('change_install_path');
    expect(relocation.args).toEqual({
      params: { productKey: 'pads', newInstallPath: '/backup/Deep Pads' },
    });
    const loadsBefore = bridge.calls('get_library').length;
    const moved = { ...pads, install_path: '/backup/Deep Pads' };
    bridge.respond('get_library', () => libraryText(moved));
    existing.add('/backup/Deep Pads');
    await relocation.resolve(null);
    expect(bridge.calls('get_library')).toHaveLength(loadsBefore + 1);

    await pollOnce();
    await userEvent.click(detail().getByRole('button', { name: 'Open' }));
    expect(bridge.calls('open_folder').map((call) => call.args)).toEqual([
      { path: '/backup/Deep Pads' },
    ]);
  });

  it('relocates once when "Set Path" is double-clicked', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Search' }));
    await answerPicker(bridge, '/backup/Deep Pads');
    await userEvent.dblClick(dialog().getByRole('button', { name: 'Set Path' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(bridge.calls('change_install_path').map((call) => call.args)).toEqual([
      { params: { productKey: 'pads', newInstallPath: '/backup/Deep Pads' } },
    ]);
  });

  it('tells why a folder was refused and does not reload the library', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Search' }));
    await answerPicker(bridge, '/backup');
    await userEvent.click(dialog().getByRole('button', { name: 'Set Path' }));
    const loadsBefore = bridge.calls('get_library').length;
    const refusal = 'This folder does not hold Deep Pads: expected Samples/kick.wav in /backup';
    await bridge.pending('change_install_path')[0].reject(refusal);
    expect(bridge.calls('get_library')).toHaveLength(loadsBefore);
    await waitFor(() => expect(toasts()).toEqual([['warn', refusal]]));
  });
});

describe('remove dialog', () => {
  function dialog() {
    return within(screen.getByRole('dialog', { name: 'Remove Installation' }));
  }

  async function openRemoveDialog() {
    await userEvent.click(detail().getByRole('button', { name: 'Remove installation' }));
    return dialog().getByRole('checkbox', { name: 'Delete the referenced Folder' });
  }

  async function closed() {
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
  }

  it.each([
    ['"Abort"', () => userEvent.click(dialog().getByRole('button', { name: 'Abort' }))],
    ['Escape', () => userEvent.keyboard('{Escape}')],
  ])('checks the box again at the next opening after closing by %s', async (_how, close) => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    const box = await openRemoveDialog();
    expect(box).toBeChecked();
    await userEvent.click(dialog().getByText('Delete the referenced Folder'));
    expect(box).not.toBeChecked();
    await close();
    await closed();
    expect(await openRemoveDialog()).toBeChecked();
    expect(bridge.calls('delete_installation')).toEqual([]);
  });

  it.each([
    ['with the folder', false, true],
    ['keeping the folder', true, false],
  ])(
    'removes %s and reloads the page only once the reply has come',
    async (_what, untick, deleteFiles) => {
      const bridge = await setUp(pads);
      await pick(bridge, 'Deep Pads');
      const box = await openRemoveDialog();
      if (untick) await userEvent.click(box);
      await userEvent.click(dialog().getByRole('button', { name: 'Delete' }));
      await closed();

      const [removal] = bridge.pending('delete_installation');
      expect(removal.args).toEqual({
        params: { installPath: '/music/Deep Pads', product_key: 'pads', delete_files: deleteFiles },
      });
      expect(reloadPage).not.toHaveBeenCalled();
      expect(detail().getByRole('heading', { name: 'Deep Pads' })).toBeInTheDocument();
      await removal.resolve(null);
      expect(reloadPage).toHaveBeenCalledTimes(1);
      expect(await openRemoveDialog()).toBeChecked();
    },
  );

  // The dialog stays on screen while it fades out; what it shows then is what
  // a second click would act on.
  it.each([
    ['a double click on "Delete"', async () => {
      await userEvent.dblClick(dialog().getByRole('button', { name: 'Delete' }));
    }, [{ installPath: '/music/Deep Pads', product_key: 'pads', delete_files: false }]],
    ['"Delete" clicked after "Abort" while the dialog fades', async () => {
      const remove = dialog().getByRole('button', { name: 'Delete' });
      await userEvent.click(dialog().getByRole('button', { name: 'Abort' }));
      await userEvent.click(remove);
    }, []],
  ])('with the box cleared, %s sends what the dialog showed, once', async (_how, clicks, sent) => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    const box = await openRemoveDialog();
    await userEvent.click(box);
    await clicks();
    expect(box).not.toBeChecked();
    await closed();
    expect(bridge.calls('delete_installation').map((call) => call.args.params)).toEqual(sent);
  });

  it('names the product and the exact folder it removes', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await openRemoveDialog();
    expect(dialog().getByText('Deep Pads')).toBeInTheDocument();
    expect(dialog().getByText('/music/Deep Pads')).toBeInTheDocument();
    expect(bridge.calls('delete_installation')).toEqual([]);
  });

  it('tells what a removal kept and stays on the page, with the product gone from the list', async () => {
    const bridge = await setUp(pads, synth);
    await pick(bridge, 'Deep Pads');
    await openRemoveDialog();
    await userEvent.click(dialog().getByRole('button', { name: 'Delete' }));
    bridge.respond('get_library', () => libraryText(synth));
    const kept = 'Kept 3 files that were not part of Deep Pads in /music/Deep Pads';
    await bridge.pending('delete_installation')[0].resolve(kept);
    await waitFor(() => expect(toasts()).toEqual([['warn', kept]]));
    expect(reloadPage).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.queryByText('Deep Pads', { selector: 'h6' })).not.toBeInTheDocument());
    expect(productCard('Wave Synth')).toBeInTheDocument();
  });

  it.each([
    'Failed to open config file',
    'Cannot delete /music/Deep Pads now: Deep Pads is already being installed into this folder',
  ])('does not reload the page when removing fails, and tells why: %s', async (why) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await openRemoveDialog();
    await userEvent.click(dialog().getByRole('button', { name: 'Delete' }));
    await bridge.pending('delete_installation')[0].reject(why);
    await closed();
    expect(reloadPage).not.toHaveBeenCalled();
    expect(await screen.findByRole('alert')).toHaveTextContent(why);
    expect(productCard('Deep Pads')).toBeInTheDocument();
    expect(errors).toHaveBeenCalled();
  });
});

describe('verify', () => {
  const intact = { files: 1224, damaged: [], message: 'All 1,224 files of Deep Pads are intact' };
  const damaged = {
    files: 1224,
    damaged: [
      { path: 'Samples/kick.wav', problem: 'missing' },
      { path: 'Presets/warm.fxp', problem: 'changed' },
    ],
    message: '2 of 1,224 files of Deep Pads are missing or changed',
  };

  it('checks the product once per click while it runs, and tells an intact product in a toast', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Verify' }));
    expect(detail().getByRole('button', { name: 'Verifying...' })).toBeDisabled();
    expect(bridge.calls('verify_installation').map((call) => call.args)).toEqual([
      { productKey: 'pads' },
    ]);
    await bridge.pending('verify_installation')[0].resolve(intact);
    await waitFor(() => expect(toasts()).toEqual([['success', intact.message]]));
    expect(detail().getByRole('button', { name: 'Verify' })).toBeEnabled();
    expect(detail().queryByRole('region', { name: 'Verification' })).not.toBeInTheDocument();
  });

  it('lists the missing and changed files until a later check finds them intact', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Verify' }));
    await bridge.pending('verify_installation')[0].resolve(damaged);
    const report = within(detail().getByRole('region', { name: 'Verification' }));
    expect(report.getByText(damaged.message)).toBeInTheDocument();
    expect(report.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'Samples/kick.wav (missing)',
      'Presets/warm.fxp (changed)',
    ]);

    await userEvent.click(detail().getByRole('button', { name: 'Verify' }));
    await bridge.pending('verify_installation')[0].resolve(intact);
    expect(detail().queryByRole('region', { name: 'Verification' })).not.toBeInTheDocument();
  });

  it('tells a failed check as an error', async () => {
    const bridge = await setUp(pads);
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Verify' }));
    const why = 'Deep Pads was installed before the app kept a list of its files: there is nothing to check it against';
    await bridge.pending('verify_installation')[0].reject(why);
    expect(await screen.findByRole('alert')).toHaveTextContent(why);
    expect(detail().getByRole('button', { name: 'Verify' })).toBeEnabled();
  });
});

describe('repair', () => {
  const damaged = {
    files: 12,
    damaged: [{ path: 'Samples/kick.wav', problem: 'changed' }],
    message: '1 of 12 files of Deep Pads is missing or changed',
  };

  async function repairFromReport(bridge: FakeBridge) {
    await pick(bridge, 'Deep Pads');
    await userEvent.click(detail().getByRole('button', { name: 'Verify' }));
    await bridge.pending('verify_installation')[0].resolve(damaged);
    await userEvent.click(detail().getByRole('button', { name: 'Repair' }));
    const [call] = bridge.calls('repair_installation');
    return { call, params: call.args.params as { productKey: string; downloadId: string } };
  }

  function repairCard() {
    return within(screen.getByRole('group', { name: 'Deep Pads' }));
  }

  it('starts a job with a card of its own that follows its events and ends with the success toast', async () => {
    const bridge = await setUp(pads);
    const { call, params } = await repairFromReport(bridge);
    expect(params.productKey).toBe('pads');
    expect(params.downloadId).toMatch(/^[0-9a-f-]{36}$/);
    expect(detail().queryByRole('region', { name: 'Verification' })).not.toBeInTheDocument();
    expect(repairCard().getByRole('status')).toHaveTextContent('Repairing...');
    // A repair keeps nothing to resume: it is cancelled, never paused.
    expect(repairCard().queryByRole('button', { name: 'Pause download' })).not.toBeInTheDocument();
    expect(repairCard().getByRole('button', { name: 'Cancel repair' })).toBeEnabled();

    await bridge.emit('download-progress', {
      id: params.downloadId,
      product_name: 'Deep Pads',
      progress: 42.5,
      tag: 'sdk',
      size: '1.00 MB',
      status: 200,
      statusMessage: 'Repairing...',
    });
    expect(repairCard().getByRole('progressbar', { name: 'Download progress' })).toHaveAttribute('aria-valuenow', '43');

    const reloadsBefore = bridge.calls('get_library').length;
    await bridge.emit('done_adding_product', {
      downloadId: params.downloadId,
      status: 200,
      message: 'Repaired 1 file of Deep Pads',
    });
    await call.resolve(null);
    await waitFor(() => expect(toasts()).toEqual([['success', 'Repaired 1 file of Deep Pads']]));
    expect(screen.queryByRole('group', { name: 'Deep Pads' })).not.toBeInTheDocument();
    expect(bridge.calls('get_library').length).toBe(reloadsBefore + 1);
  });

  it('tells a failed repair in words, with the native text in its details', async () => {
    const bridge = await setUp(pads);
    const { call } = await repairFromReport(bridge);
    await call.reject('The archive server sent a part of the archive that was not asked for');
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Deep Pads could not be repaired: the store could not deliver the download right now. Try again later.',
    );
    expect(screen.queryByRole('group', { name: 'Deep Pads' })).not.toBeInTheDocument();
  });

  it('cancels through the card and says the repair was cancelled', async () => {
    const bridge = await setUp(pads);
    const { call, params } = await repairFromReport(bridge);
    await userEvent.click(repairCard().getByRole('button', { name: 'Cancel repair' }));
    expect(bridge.calls('cancel_download').map((cancel) => cancel.args)).toEqual([
      { downloadId: params.downloadId },
    ]);
    await bridge.pending('cancel_download')[0].resolve(null);
    await call.reject('Repair cancelled');
    await waitFor(() => expect(toasts()).toEqual([['warn', 'Cancelled the repair of Deep Pads']]));
    expect(screen.queryByRole('group', { name: 'Deep Pads' })).not.toBeInTheDocument();
  });
});
