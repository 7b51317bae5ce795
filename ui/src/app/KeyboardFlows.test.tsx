import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reloadPage } from '../features/detail/reloadPage';
import { createFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { installedProduct, libraryText, listBox, progressEvent, renderLayout } from '../testing/products';

vi.mock('../features/detail/reloadPage', () => ({ reloadPage: vi.fn() }));

const kit = installedProduct('kit', { product_name: 'Harbor Drums', install_path: '/music/Harbor Drums' });

/** Presses Tab until `target` has the focus; fails when Tab never reaches it. */
async function tabTo(user: ReturnType<typeof userEvent.setup>, target: HTMLElement) {
  for (let presses = 0; presses < 60 && document.activeElement !== target; presses++) {
    await user.tab();
  }
  expect(target).toHaveFocus();
}

describe('keyboard alone', () => {
  let bridge: FakeBridge;
  let user: ReturnType<typeof userEvent.setup>;

  beforeEach(async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(JSON.stringify({ products: { p: { name: 'Glass Pads', tag: 'sdk', size: '1.00 MB' } } }))),
    );
    bridge = createFakeBridge({ libraryText: libraryText(kit) });
    bridge.respond('validate_paths', ({ paths }) => (paths as string[]).map(() => false));
    bridge.respond('cancel_download', () => null);
    user = userEvent.setup();
    await renderLayout(bridge);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('adds a product: code, add button, folder, download, and cancels its download', async () => {
    await tabTo(user, screen.getByRole('textbox', { name: 'Product code' }));
    await user.keyboard('GLASS-PADS');
    await tabTo(user, screen.getByRole('button', { name: 'Add product' }));
    await user.keyboard('{Enter}');
    const dialog = await screen.findByRole('dialog', { name: 'Glass Pads' });
    await tabTo(user, within(dialog).getByRole('button', { name: 'Select Path' }));
    await user.keyboard('{Enter}');
    await bridge.pending('dialog:open')[0].resolve('/music/new');
    await tabTo(user, within(dialog).getByRole('button', { name: 'Download' }));
    await user.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const [download] = bridge.calls('download_product');
    const id = (download.args.params as Record<string, string>).downloadId;
    await bridge.emit('download-progress', progressEvent(id, { product_name: 'Glass Pads' }));

    const card = screen.getByRole('group', { name: 'Glass Pads' });
    await tabTo(user, within(card).getByRole('button', { name: 'Cancel download' }));
    await user.keyboard('{Enter}');
    expect(bridge.calls('cancel_download').map((call) => call.args)).toEqual([{ downloadId: id }]);
    await act(async () => bridge.pending('download_product')[0].reject('Download cancelled'));
    expect(screen.queryByRole('group', { name: 'Glass Pads' })).toBeNull();
    expect(listBox()).toHaveFocus();
  });

  it('picks a product, reconnects its folder and removes it', async () => {
    await tabTo(user, screen.getByRole('button', { name: /^Harbor Drums / }));
    await user.keyboard('{Enter}');
    await tabTo(user, screen.getByRole('button', { name: 'Search' }));
    await user.keyboard('{Enter}');
    let dialog = await screen.findByRole('dialog', { name: 'Reconnect Asset Folder' });
    await tabTo(user, within(dialog).getByRole('button', { name: 'Select Path' }));
    await user.keyboard('{Enter}');
    await bridge.pending('dialog:open')[0].resolve('/backup/Harbor Drums');
    await tabTo(user, within(dialog).getByRole('button', { name: 'Set Path' }));
    await user.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.calls('change_install_path').map((call) => call.args)).toEqual([
      { params: { productKey: 'kit', newInstallPath: '/backup/Harbor Drums' } },
    ]);

    await tabTo(user, screen.getByRole('button', { name: 'Remove installation' }));
    await user.keyboard('{Enter}');
    dialog = await screen.findByRole('dialog', { name: 'Remove Installation' });
    await tabTo(user, within(dialog).getByRole('checkbox', { name: 'Delete the referenced Folder' }));
    await user.keyboard(' ');
    await tabTo(user, within(dialog).getByRole('button', { name: 'Delete' }));
    await user.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const [removal] = bridge.pending('delete_installation');
    expect(removal.args).toEqual({
      params: { installPath: '/music/Harbor Drums', product_key: 'kit', delete_files: false },
    });
    await removal.resolve(null);
    expect(reloadPage).toHaveBeenCalledTimes(1);
  });
});
