import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { productServiceUrl } from '../../app/config';
import { useLibrary, type LibraryState } from '../../app/library/useLibrary';
import { createFakeBridge, type FakeBridge } from '../../testing/fakeBridge';
import { renderWithProviders } from '../../testing/renderWithProviders';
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

// While the install dialog is open the toolkit hides everything outside it
// from the accessibility tree, the toasts included, so they are looked up
// with hidden elements.
function toasts() {
  return screen.queryAllByRole('alert', { hidden: true }).map((toast) => [toast.dataset.severity, toast.textContent]);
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
    [' padded ', '%20padded%20'],
    ['', ''],
  ])('sends the code %j as the one query value %j, untrimmed, with a plain GET', async (code, encoded) => {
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
    await waitFor(() => expect(screen.getByRole('progressbar', { hidden: true })).not.toBeVisible());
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

  it('covers the window with the busy backdrop and runs one lookup at a time', async () => {
    let answer!: (response: Response) => void;
    fetchMock.mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
    await lookUp(user, 'SLOW');
    expect(screen.getByRole('progressbar')).toBeVisible();
    // Still focused, the add button must not start a second lookup from the keyboard.
    await user.keyboard('{Enter}');
    await user.keyboard(' ');
    expect(fetchMock).toHaveBeenCalledTimes(1);

    await act(async () => answer(new Response(JSON.stringify(oneProduct))));
    await screen.findByRole('dialog');
    await waitFor(() => expect(screen.getByRole('progressbar', { hidden: true })).not.toBeVisible());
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
