import { afterEach, describe, expect, it } from 'vitest';
import { createFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import {
  cancelDownload,
  changeInstallPath,
  deleteInstallation,
  downloadProduct,
  getLibrary,
  getUnfinishedDownloads,
  openFolder,
  openUrl,
  pauseDownload,
  pickFolder,
  quitApp,
  readImageFile,
  validatePath,
  validatePaths,
  verifyInstallation,
} from '.';

describe('native bridge module', () => {
  let bridge: FakeBridge;
  afterEach(() => bridge?.uninstall());

  it('sends each command under its contract name with its argument record', async () => {
    bridge = createFakeBridge();
    for (const name of [
      'validate_path',
      'validate_paths',
      'read_image_file',
      'open_folder',
      'download_product',
      'change_install_path',
      'delete_installation',
      'verify_installation',
      'dialog:open',
      'opener:open_url',
      'pause_download',
      'cancel_download',
      'get_unfinished_downloads',
      'app:quit',
    ]) {
      bridge.respond(name, () => null);
    }

    await getLibrary();
    await validatePath('/opt/kits/a');
    await validatePaths(['/opt/kits/a', '/opt/kits/b']);
    await readImageFile('/tmp/cover.jpg');
    await openFolder('/opt/kits/a');
    await downloadProduct({ productCode: 'c 1', downloadId: 'id-1', installDir: '/opt' });
    await changeInstallPath({ productKey: 'k', newInstallPath: '/new' });
    await deleteInstallation({ product_key: 'k', installPath: '/opt/k', delete_files: true });
    await verifyInstallation('k');
    await pickFolder();
    await openUrl('https://example.test/eula');
    await pauseDownload('id-1');
    await cancelDownload('id-1');
    await getUnfinishedDownloads();
    await quitApp();

    expect(bridge.invocations.map(({ name, args }) => [name, args])).toEqual([
      ['get_library', {}],
      ['validate_path', { path: '/opt/kits/a' }],
      ['validate_paths', { paths: ['/opt/kits/a', '/opt/kits/b'] }],
      ['read_image_file', { path: '/tmp/cover.jpg' }],
      ['open_folder', { path: '/opt/kits/a' }],
      ['download_product', { params: { productCode: 'c 1', downloadId: 'id-1', installDir: '/opt' } }],
      ['change_install_path', { params: { productKey: 'k', newInstallPath: '/new' } }],
      [
        'delete_installation',
        { params: { product_key: 'k', installPath: '/opt/k', delete_files: true } },
      ],
      ['verify_installation', { productKey: 'k' }],
      ['dialog:open', { directory: true, multiple: false }],
      ['opener:open_url', { url: 'https://example.test/eula' }],
      ['pause_download', { downloadId: 'id-1' }],
      ['cancel_download', { downloadId: 'id-1' }],
      ['get_unfinished_downloads', {}],
      ['app:quit', {}],
    ]);
  });

  it('passes replies through and turns error replies into rejections with their text', async () => {
    bridge = createFakeBridge({ libraryText: '{"a":1}' });
    bridge.respond('validate_path', ({ path }) => path === '/here');
    bridge.respond('dialog:open', () => null);
    bridge.respond('download_product', () => {
      throw new Error('Something went wrong');
    });

    await expect(getLibrary()).resolves.toBe('{"a":1}');
    await expect(validatePath('/here')).resolves.toBe(true);
    await expect(validatePath('/elsewhere')).resolves.toBe(false);
    await expect(pickFolder()).resolves.toBeNull();
    await expect(
      downloadProduct({ productCode: 'x', downloadId: 'y', installDir: '/z' }),
    ).rejects.toThrow('Something went wrong');
  });

  it('fails plainly when no shell has injected the bridge', async () => {
    bridge = createFakeBridge();
    bridge.uninstall();
    await expect(getLibrary()).rejects.toThrow('The native bridge is not available');
  });
});
