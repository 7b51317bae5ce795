import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UnfinishedDownload } from '../../native';
import { productServiceUrl } from '../../shared/config';
import { useLibrary, type LibraryState } from '../../shared/library/useLibrary';
import { createFakeBridge, type FakeBridge } from '../../testing/fakeBridge';
import { progressEvent } from '../../testing/products';
import { renderWithProviders } from '../../testing/renderWithProviders';
import { toasts } from '../../testing/toasts';
import { AddProductField } from './AddProductField';

type FetchAnswer = () => Promise<Response>;

const oneProduct = { products: { p1: { name: 'Night Drums', tag: 'sdk', size: '120.00 MB' } } };

function json(body: unknown, status = 200): FetchAnswer {
  return async () => new Response(JSON.stringify(body), { status });
}

let fetchMock: ReturnType<typeof vi.fn>;
let state: LibraryState;
function Probe() {
  state = useLibrary();
  return null;
}

function serve(answer: FetchAnswer) {
  fetchMock.mockImplementation(answer);
}

function field() {
  return screen.getByRole('textbox', { name: 'Product code' });
}

async function lookUp(user: ReturnType<typeof userEvent.setup>, code: string) {
  await user.clear(field());
  if (code) {
    await user.type(field(), code);
  }
  await user.click(screen.getByRole('button', { name: 'Add product' }));
}

describe('add-product flow', () => {
  let bridge: FakeBridge;
  let user: ReturnType<typeof userEvent.setup>;

  beforeEach(() => {
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    bridge = createFakeBridge();
    user = userEvent.setup();
    renderWithProviders(
      <>
        <AddProductField />
        <Probe />
      </>,
      { bridge },
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['AB 12', 'AB%2012'],
    ['a&b=c', 'a%26b%3Dc'],
    ['what?', 'what%3F'],
    ['x/y', 'x%2Fy'],
    ['Grüße-код', 'Gr%C3%BC%C3%9Fe-%D0%BA%D0%BE%D0%B4'],
    ["-_.!~*'()", "-_.!~*'()"],
    ['+#%', '%2B%23%25'],
    [' padded ', 'padded'],
    ['\tKEY-9\n', 'KEY-9'],
    ['in side', 'in%20side'],
  ])('sends the code %j as the one query value %j, trimmed, with a plain GET', async (code, encoded) => {
    serve(json(oneProduct));
    await lookUp(user, code);
    await screen.findByRole('dialog');
    expect(fetchMock).toHaveBeenCalledTimes(1);
    // A plain GET: no method, headers or body; only the signal that ends a
    // look-up left without an answer.
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`${productServiceUrl}?code=${encoded}`);
    expect(Object.keys(init ?? {})).toEqual(['signal']);
  });

  it.each<[string, FetchAnswer]>([
    ['a 404 answer', json(oneProduct, 404)],
    ['a 500 answer', json(oneProduct, 500)],
    ['a body that is not JSON', async () => new Response('<html>oops</html>', { status: 200 })],
    ['no products member', json({ items: [] })],
    ['products that is not an object', json({ products: 'p1' })],
    ['products as an array', json({ products: [oneProduct.products.p1] })],
    ['one entry that is not an object', json({ products: { p1: 'Night Drums' } })],
    ['no connection', async () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('warns "Failed to validate product key" on %s and keeps the code', async (_, answer) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    serve(answer);
    await lookUp(user, 'KEY-1');
    await waitFor(() => expect(toasts()).toEqual([['warn', 'Failed to validate product key']]));
    expect(field()).toHaveValue('KEY-1');
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(screen.queryByRole('progressbar', { hidden: true })).toBeNull());
  });

  it.each([
    ['no entry', {}],
    ['two entries', { a: oneProduct.products.p1, b: { name: 'Other', tag: 'plugin', size: '1.00 MB' } }],
    ['two identical entries', { a: oneProduct.products.p1, b: oneProduct.products.p1 }],
  ])('warns that no single product was found for %s and keeps the code', async (_, products) => {
    serve(json({ products }));
    await lookUp(user, 'KEY-2');
    await waitFor(() => expect(toasts()).toEqual([['warn', 'No single product was found for this code']]));
    expect(field()).toHaveValue('KEY-2');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('opens the install dialog titled with the one product found', async () => {
    serve(json(oneProduct));
    await lookUp(user, 'KEY-3');
    const dialog = await screen.findByRole('dialog', { name: 'Night Drums' });
    expect(within(dialog).getByRole('button', { name: 'Select Path' })).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Download' })).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Abort' })).toBeInTheDocument();
    expect(toasts()).toEqual([]);
  });

  it('starts nothing when Enter is pressed in the field', async () => {
    serve(json(oneProduct));
    await user.type(field(), 'KEY-4{Enter}');
    await act(async () => {});
    expect(fetchMock).not.toHaveBeenCalled();
    expect(field()).toHaveValue('KEY-4');
  });

  it.each(['', '   ', '\t\n'])('keeps the add button disabled for the blank code %j', async (code) => {
    await user.click(field());
    if (code) await user.paste(code);
    const add = screen.getByRole('button', { name: 'Add product' });
    expect(add).toBeDisabled();
    expect(fetchMock).not.toHaveBeenCalled();
    await user.paste('K');
    expect(add).toBeEnabled();
  });

  it('covers the window with the busy backdrop, focused on its "Cancel", and runs one lookup at a time', async () => {
    let answer!: (response: Response) => void;
    fetchMock.mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
    await lookUp(user, 'SLOW');
    const busy = screen.getByRole('status', { name: 'Looking up the product code' });
    expect(within(busy).getByRole('progressbar')).toBeVisible();
    expect(within(busy).getByRole('button', { name: 'Cancel' })).toHaveFocus();
    expect(screen.getByRole('button', { name: 'Add product', hidden: true })).toBeDisabled();
    expect(field()).toHaveAttribute('readonly');
    expect(fetchMock).toHaveBeenCalledTimes(1);

    await act(async () => answer(new Response(JSON.stringify(oneProduct))));
    await screen.findByRole('dialog');
    await waitFor(() => expect(screen.queryByRole('progressbar', { hidden: true })).toBeNull());
  });

  it.each<[string, () => Promise<void>]>([
    ['Escape', () => user.keyboard('{Escape}')],
    ['its "Cancel" button', () => user.click(screen.getByRole('button', { name: 'Cancel' }))],
  ])('ends a look-up quietly by %s, keeping the code and ignoring a late answer', async (_how, stop) => {
    let answer!: (response: Response) => void;
    fetchMock.mockImplementation(
      (_url: string, init?: RequestInit) =>
        new Promise<Response>((resolve, reject) => {
          answer = resolve;
          init?.signal?.addEventListener('abort', () => reject(init.signal?.reason));
        }),
    );
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await lookUp(user, 'SLOW');
    await stop();
    await waitFor(() => expect(screen.queryByRole('progressbar', { hidden: true })).toBeNull());
    await act(async () => answer(new Response(JSON.stringify(oneProduct))));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(toasts()).toEqual([]);
    expect(errors).not.toHaveBeenCalled();
    expect(field()).toHaveValue('SLOW');
    expect(field()).toHaveFocus();
    // A new look-up starts at once.
    serve(json(oneProduct));
    await user.click(screen.getByRole('button', { name: 'Add product' }));
    await screen.findByRole('dialog', { name: 'Night Drums' });
  });

  it('asks for a folder before downloading, keeps the first folder when a second pick is cancelled, then starts the download', async () => {
    serve(json(oneProduct));
    await lookUp(user, 'KEY 5');
    const dialog = await screen.findByRole('dialog', { name: 'Night Drums' });

    await user.click(within(dialog).getByRole('button', { name: 'Download' }));
    expect(toasts()).toEqual([['warn', 'Select a path before installing']]);
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    await user.click(within(dialog).getByRole('button', { name: 'Select Path' }));
    const [firstPick] = bridge.pending('dialog:open');
    expect(firstPick.args).toEqual({ directory: true, multiple: false });
    await firstPick.resolve('/music/kits');
    expect(within(dialog).getByTestId('install-folder')).toHaveTextContent('/music/kits');

    await user.click(within(dialog).getByRole('button', { name: 'Select Path' }));
    await bridge.pending('dialog:open')[0].resolve(null);
    expect(within(dialog).getByTestId('install-folder')).toHaveTextContent('/music/kits');

    await user.click(within(dialog).getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(field()).toHaveValue('');

    const [download] = bridge.calls('download_product');
    const params = download.args.params as Record<string, string>;
    expect(params).toEqual({ productCode: 'KEY 5', downloadId: params.downloadId, installDir: '/music/kits' });
    expect(state.downloading[params.downloadId]).toEqual({
      name: 'Night Drums',
      tag: 'sdk',
      size: '120.00 MB',
      progress: 0,
      status: 'Initializing...',
    });
  });

  it('starts one download when "Download" is double-clicked, with no warning', async () => {
    serve(json(oneProduct));
    await lookUp(user, 'KEY 7');
    const dialog = await screen.findByRole('dialog', { name: 'Night Drums' });
    await user.click(within(dialog).getByRole('button', { name: 'Select Path' }));
    await bridge.pending('dialog:open')[0].resolve('/music/kits');

    await user.dblClick(within(dialog).getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.calls('download_product').map((call) => call.args.params)).toEqual([
      expect.objectContaining({ productCode: 'KEY 7', installDir: '/music/kits' }),
    ]);
    expect(toasts()).toEqual([]);
  });

  it.each<[string, (dialog: HTMLElement) => Promise<void>]>([
    ['Abort', (dialog) => user.click(within(dialog).getByRole('button', { name: 'Abort' }))],
    ['Escape', () => user.keyboard('{Escape}')],
    [
      'a click beside the dialog',
      // Beside the surface the pointer lands on the dialog's full-window container.
      (dialog) => user.click(dialog.closest('.MuiDialog-container') as HTMLElement),
    ],
  ])('closes the dialog by %s, clearing the code and the folder, starting nothing', async (_, close) => {
    serve(json(oneProduct));
    await lookUp(user, 'KEY-6');
    let dialog = await screen.findByRole('dialog');
    await user.click(within(dialog).getByRole('button', { name: 'Select Path' }));
    await bridge.pending('dialog:open')[0].resolve('/music/kits');

    await close(dialog);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(field()).toHaveValue('');
    expect(bridge.calls('download_product')).toHaveLength(0);

    await lookUp(user, 'KEY-6');
    dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByTestId('install-folder')).toHaveTextContent(/^$/);
  });
});

describe('installing a product the library holds already', () => {
  const installed = {
    install_path: '/music/Night Drums',
    product_name: 'Night Drums',
    product_key: 'night-drums',
    image_path: '',
    tag: 'sdk',
    size: '120.00 MB',
    specs: '',
    description: '',
    release_date: '',
  };
  let bridge: FakeBridge;
  let user: ReturnType<typeof userEvent.setup>;

  beforeEach(async () => {
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    bridge = createFakeBridge({ libraryText: JSON.stringify({ 'night-drums': installed }) });
    user = userEvent.setup();
    renderWithProviders(
      <>
        <AddProductField />
        <Probe />
      </>,
      { bridge },
    );
    await act(async () => {});
  });
  afterEach(() => vi.unstubAllGlobals());

  async function chooseFolder(entry: Record<string, unknown>) {
    serve(json({ products: { p: entry } }));
    await lookUp(user, 'AGAIN');
    const dialog = await screen.findByRole('dialog', { name: entry.name as string });
    await user.click(within(dialog).getByRole('button', { name: 'Select Path' }));
    await bridge.pending('dialog:open')[0].resolve('/other/place');
    return dialog;
  }

  it.each([
    ['its product key', { name: 'Renamed in the shop', product_key: 'night-drums' }, 'Renamed in the shop'],
    ['its name, when the service names no key', { name: 'Night Drums' }, 'Night Drums'],
  ])('asks first when the product is found by %s, and a second "Download" installs the copy', async (_by, entry, title) => {
    serve(json({ products: { p: { tag: 'sdk', size: '1.00 MB', ...entry } } }));
    await lookUp(user, 'AGAIN');
    const dialog = await screen.findByRole('dialog', { name: title });
    await user.click(within(dialog).getByRole('button', { name: 'Select Path' }));
    await bridge.pending('dialog:open')[0].resolve('/other/place');
    await user.click(within(dialog).getByRole('button', { name: 'Download' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      `${title} is installed in /music/Night Drums. Install another copy?`,
    );
    expect(bridge.calls('download_product')).toEqual([]);
    await user.click(within(dialog).getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.calls('download_product').map((call) => call.args.params)).toEqual([
      expect.objectContaining({ productCode: 'AGAIN', installDir: '/other/place' }),
    ]);
  });

  it('installs nothing when "Download" is double-clicked: the question stays', async () => {
    const dialog = await chooseFolder({ name: 'Night Drums', tag: 'sdk', size: '1.00 MB' });
    await user.dblClick(within(dialog).getByRole('button', { name: 'Download' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent('Install another copy?');
    expect(bridge.calls('download_product')).toEqual([]);
    await user.click(within(dialog).getByRole('button', { name: 'Abort' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.calls('download_product')).toEqual([]);
  });

  it('does not ask for a product the library does not hold', async () => {
    const dialog = await chooseFolder({ name: 'Other Kit', product_key: 'other', tag: 'sdk', size: '1.00 MB' });
    await user.click(within(dialog).getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.calls('download_product')).toHaveLength(1);
  });
});

describe('a product whose download has a card', () => {
  let user: ReturnType<typeof userEvent.setup>;
  /** A job started before the page was reloaded, seen only through its events. */
  const jobFromBefore = progressEvent('from-before', { product_name: 'Night Drums', progress: 30 });
  const paused: UnfinishedDownload = {
    downloadId: 'paused-1',
    productCode: 'KEY-8',
    product_name: 'Night Drums',
    tag: 'sdk',
    installDir: '/music/kits',
    received: 10,
    total: 100,
  };

  function renderField(bridge: FakeBridge) {
    renderWithProviders(
      <>
        <AddProductField />
        <Probe />
      </>,
      { bridge },
    );
    return act(async () => {});
  }

  async function startThroughDialog(bridge: FakeBridge, code: string) {
    await lookUp(user, code);
    const dialog = await screen.findByRole('dialog', { name: 'Night Drums' });
    await user.click(within(dialog).getByRole('button', { name: 'Select Path' }));
    await bridge.pending('dialog:open')[0].resolve('/music/kits');
    await user.click(within(dialog).getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  }

  beforeEach(() => {
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    serve(json(oneProduct));
    user = userEvent.setup();
  });
  afterEach(() => vi.unstubAllGlobals());

  const none: UnfinishedDownload[] = [];
  it.each<[string, UnfinishedDownload[], (bridge: FakeBridge) => Promise<void>, string]>([
    [
      'started here with the same code, typed with spaces around',
      none,
      (bridge) => startThroughDialog(bridge, 'KEY-8'),
      'Night Drums is already downloading.',
    ],
    [
      'known only through its events after a reload',
      none,
      (bridge) =>
        bridge.emit('download-progress', jobFromBefore),
      'Night Drums is already downloading.',
    ],
    [
      'paused, found on disk at start',
      [paused],
      async () => {},
      'Night Drums has a paused download. Resume it from its card, or cancel it first.',
    ],
  ])('offers no "Download" while its download is %s, and says why', async (_, unfinished, begin, told) => {
    const bridge = createFakeBridge({ unfinished: { downloads: unfinished, warnings: [] } });
    await renderField(bridge);
    await begin(bridge);
    const jobs = bridge.calls('download_product').length;

    await lookUp(user, ' KEY-8 ');
    await waitFor(() => expect(toasts()).toEqual([['warn', told]]));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(bridge.calls('download_product')).toHaveLength(jobs);
  });

  it('offers "Download" again once that download has ended, and for another product meanwhile', async () => {
    const bridge = createFakeBridge();
    await renderField(bridge);
    await startThroughDialog(bridge, 'KEY-8');
    const [first] = bridge.calls('download_product');

    serve(json({ products: { p: { name: 'Other Kit', tag: 'sdk', size: '1.00 MB' } } }));
    await lookUp(user, 'OTHER');
    await user.click(within(await screen.findByRole('dialog', { name: 'Other Kit' })).getByRole('button', { name: 'Abort' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());

    const downloadId = (first.args.params as Record<string, string>).downloadId;
    await bridge.emit('done_adding_product', { downloadId, status: 200, message: 'Night Drums installed' });
    await first.resolve();
    serve(json(oneProduct));
    await lookUp(user, 'KEY-8');
    expect(await screen.findByRole('dialog', { name: 'Night Drums' })).toBeInTheDocument();
    expect(toasts()).toEqual([['success', 'Night Drums installed']]);
  });

  it('starts no second job when the download shows up while the dialog is open', async () => {
    const bridge = createFakeBridge();
    await renderField(bridge);
    await lookUp(user, 'KEY-8');
    const dialog = await screen.findByRole('dialog', { name: 'Night Drums' });
    await user.click(within(dialog).getByRole('button', { name: 'Select Path' }));
    await bridge.pending('dialog:open')[0].resolve('/music/kits');

    await bridge.emit('download-progress', jobFromBefore);
    await user.click(within(dialog).getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(toasts()).toEqual([['warn', 'Night Drums is already downloading.']]);
    expect(bridge.calls('download_product')).toEqual([]);
  });
});
