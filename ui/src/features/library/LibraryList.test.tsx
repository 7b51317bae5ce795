import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeBridge, type FakeBridge } from '../../testing/fakeBridge';
import {
  answerCoverReads,
  coverSource,
  installedProduct,
  libraryText,
  listBox,
  productCard,
  productCards,
  progressEvent,
  renderLayout,
} from '../../testing/products';
import { toasts } from '../../testing/toasts';

const padsKit = installedProduct('pads', { product_name: 'Deep Pads', tag: 'sdk' });
const synthPlugin = installedProduct('synth', { product_name: 'Wave Synth', tag: 'plugin' });
const drumBundle = installedProduct('drums', { product_name: 'Drum Bundle', tag: 'sdk-bundle' });
const oddTag = installedProduct('odd', { product_name: 'Odd Thing', tag: 'sampler' });
const { tag: _dropped, ...untagged } = installedProduct('bare', { product_name: 'Bare Loops' });

function shownNames(): string[] {
  return productCards().map((card) => {
    const names = [padsKit, synthPlugin, drumBundle, oddTag, untagged].map((p) => p.product_name);
    return names.find((name) => card.textContent?.includes(name)) ?? '?';
  });
}

async function chooseCategory(name: string) {
  await userEvent.click(screen.getByRole('combobox', { name: 'Category' }));
  await userEvent.click(screen.getByRole('option', { name }));
}

/** Every card's image against the cover of the product that card shows. */
function coverMismatches(products: { product_name: string; image_path: string }[]): string[] {
  const wrong: string[] = [];
  for (const card of productCards()) {
    const product = products.find((p) => card.textContent?.includes(p.product_name));
    const source =
      card.querySelector('img')?.getAttribute('src') ?? null;
    if (!product || (source !== null && source !== coverSource(product.image_path))) {
      wrong.push(`${product?.product_name ?? '?'} shows ${source}`);
    }
  }
  return wrong;
}

describe('category filter', () => {
  it('offers the categories in table order, each as a chip, and shows the chosen one', async () => {
    await renderLayout(createFakeBridge());
    const filter = screen.getByRole('combobox', { name: 'Category' });
    expect(filter).toHaveTextContent('All');

    await userEvent.click(filter);
    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual([
      'All',
      'Sound Design Kit',
      'Audio Plugin',
    ]);
    await userEvent.click(screen.getByRole('option', { name: 'Audio Plugin' }));
    expect(filter).toHaveTextContent('Audio Plugin');
  });

  it('keeps the products whose tag contains the code, then shows all again in library order', async () => {
    const bridge = createFakeBridge({
      libraryText: libraryText(padsKit, synthPlugin, drumBundle, oddTag, untagged),
    });
    await renderLayout(bridge);
    const all = ['Deep Pads', 'Wave Synth', 'Drum Bundle', 'Odd Thing', 'Bare Loops'];
    expect(shownNames()).toEqual(all);

    await chooseCategory('Sound Design Kit');
    expect(shownNames()).toEqual(['Deep Pads', 'Drum Bundle']);
    await chooseCategory('Audio Plugin');
    expect(shownNames()).toEqual(['Wave Synth']);
    await chooseCategory('All');
    expect(shownNames()).toEqual(all);
  });

  it('says so in the list box when no product is in the chosen category', async () => {
    const bridge = createFakeBridge({ libraryText: libraryText(synthPlugin) });
    await renderLayout(bridge);
    await chooseCategory('Sound Design Kit');
    expect(productCards()).toEqual([]);
    expect(listBox()).toHaveTextContent(/^No products in this category\.$/);
    await chooseCategory('All');
    expect(listBox()).not.toHaveTextContent(/No products/);
  });

  it('does not clear the selection when the selected product is filtered out', async () => {
    const bridge = createFakeBridge({ libraryText: libraryText(padsKit, synthPlugin) });
    await renderLayout(bridge);
    await userEvent.click(productCard('Wave Synth'));
    await chooseCategory('Sound Design Kit');
    expect(shownNames()).toEqual(['Deep Pads']);
    expect(screen.getByRole('heading', { name: 'Wave Synth' })).toBeInTheDocument();
  });
});

describe('product cards', () => {
  afterEach(() => vi.useRealTimers());

  it('are named by their text, with the cover left out of it, and the picked one is marked current', async () => {
    const bridge = createFakeBridge({ libraryText: libraryText(padsKit, synthPlugin) });
    await renderLayout(bridge);
    await answerCoverReads(bridge);
    const pads = screen.getByRole('button', { name: 'Deep Pads Sound Design Kit 1.00 MB' });
    expect(pads.querySelector('img')).toHaveAttribute('alt', '');
    expect(productCards().filter((card) => card.hasAttribute('aria-current'))).toEqual([]);
    await userEvent.click(pads);
    expect(pads).toHaveAttribute('aria-current', 'true');
    await userEvent.click(productCard('Wave Synth'));
    expect(pads).not.toHaveAttribute('aria-current');
    expect(productCard('Wave Synth')).toHaveAttribute('aria-current', 'true');
  });

  it('carry a "Folder missing" mark once a test finds the folder gone, not before, and lose it when it is back', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const present = new Set([synthPlugin.install_path]);
    const bridge = createFakeBridge({ libraryText: libraryText(padsKit, synthPlugin) });
    bridge.respond('validate_paths', ({ paths }) => (paths as string[]).map((path) => present.has(path)));
    await renderLayout(bridge);
    const marks = () =>
      productCards()
        .filter((card) => within(card).queryByRole('img', { name: 'Folder missing' }))
        .map((card) => within(card).getByText(/Deep|Wave/).textContent);
    expect(marks()).toEqual([]);
    await act(async () => vi.advanceTimersByTime(2000));
    expect(marks()).toEqual(['Deep Pads']);
    expect(productCard('Deep Pads')).toHaveAccessibleName('Deep Pads Sound Design Kit 1.00 MB Folder missing');
    present.add(padsKit.install_path);
    await act(async () => vi.advanceTimersByTime(2000));
    expect(marks()).toEqual([]);
  });

  it('exist only near the view in a library of thousands, and read covers only for those', async () => {
    const many = Array.from({ length: 2000 }, (_, i) =>
      installedProduct(`p${i}`, { product_name: `Kit ${String(i).padStart(4, '0')}` }),
    );
    const bridge = createFakeBridge({ libraryText: libraryText(...many) });
    await renderLayout(bridge);
    const shown = productCards().length;
    // The test list box is 2400 px high; cards are about 100 px.
    expect(shown).toBeGreaterThan(10);
    expect(shown).toBeLessThan(60);
    expect(bridge.calls('read_image_file')).toHaveLength(shown);
    expect(productCards()[0]).toHaveAccessibleName(/^Kit 0000 /);
    expect(within(listBox()).getByRole('list')).toBeInTheDocument();
    expect(productCards()[0].parentElement).toHaveAttribute('aria-setsize', '2000');

    await act(async () => {
      listBox().scrollTop = 150_000;
      listBox().dispatchEvent(new Event('scroll'));
    });
    const names = productCards().map((card) => card.textContent ?? '');
    expect(names.some((name) => name.includes('Kit 0000'))).toBe(false);
    // About 100 px a card: 150,000 px down is around the 1,400th card.
    expect(names.some((name) => /Kit 1[345]\d\d/.test(name))).toBe(true);
    expect(productCards().length).toBeLessThan(60);
    const read = bridge.calls('read_image_file').map((call) => call.args.path);
    expect(read.some((path) => /^\/covers\/p1[345]\d\d\.jpg$/.test(path as string))).toBe(true);
    expect(read.length).toBeLessThan(120);
  });

  it('show name, category chip and size, and an unknown tag gives an empty chip', async () => {
    const bridge = createFakeBridge({ libraryText: libraryText(padsKit, oddTag) });
    await renderLayout(bridge);
    const pads = productCard('Deep Pads');
    expect(within(pads).getByText('Sound Design Kit')).toBeInTheDocument();
    expect(within(pads).getByText('1.00 MB')).toBeInTheDocument();
    const odd = productCard('Odd Thing');
    expect(odd.querySelector('.MuiChip-label')).toHaveTextContent(/^$/);
  });

  it('pick their product by click or Enter, also again, and also with an unknown tag', async () => {
    const bridge = createFakeBridge({ libraryText: libraryText(padsKit, oddTag) });
    await renderLayout(bridge);
    await userEvent.click(productCard('Odd Thing'));
    expect(screen.getByRole('heading', { name: 'Odd Thing' })).toBeInTheDocument();
    await userEvent.click(productCard('Deep Pads'));
    await userEvent.click(productCard('Deep Pads'));
    expect(screen.getByRole('heading', { name: 'Deep Pads' })).toBeInTheDocument();

    act(() => productCard('Odd Thing').focus());
    await userEvent.keyboard('{Enter}');
    expect(screen.getByRole('heading', { name: 'Odd Thing' })).toBeInTheDocument();
  });

  it('read each cover once, and the two-second redraws read none', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const bridge = createFakeBridge({ libraryText: libraryText(padsKit, synthPlugin) });
    bridge.respond('validate_paths', ({ paths }) => (paths as string[]).map(() => true));
    await renderLayout(bridge);
    await answerCoverReads(bridge);
    for (let tick = 0; tick < 3; tick++) {
      await act(async () => vi.advanceTimersByTime(2000));
    }
    expect(bridge.calls('validate_paths')).toHaveLength(3);
    expect(bridge.calls('read_image_file').map((call) => call.args.path)).toEqual([
      padsKit.image_path,
      synthPlugin.image_path,
    ]);
    expect(coverMismatches([padsKit, synthPlugin])).toEqual([]);
    expect(productCard('Deep Pads').querySelector('img')).toHaveAttribute(
      'src',
      coverSource(padsKit.image_path),
    );
  });

  it('never show one product cover on another product card while the filter changes', async () => {
    const products = [padsKit, synthPlugin, drumBundle];
    const bridge = createFakeBridge({ libraryText: libraryText(...products) });
    await renderLayout(bridge);
    // The first reads are still out while the filter moves cards into new places.
    await chooseCategory('Audio Plugin');
    await chooseCategory('All');
    await chooseCategory('Sound Design Kit');
    await answerCoverReads(bridge);
    expect(coverMismatches(products)).toEqual([]);
    await chooseCategory('All');
    expect(coverMismatches(products)).toEqual([]);
    await answerCoverReads(bridge);
    expect(coverMismatches(products)).toEqual([]);
    expect(productCards().every((card) => card.querySelector('img') !== null)).toBe(true);
  });

  it('show the right covers after a reload replaces and reorders products, ignoring late answers', async () => {
    const bridge = createFakeBridge({ libraryText: libraryText(padsKit, synthPlugin) });
    await renderLayout(bridge);
    const [oldPadsRead] = bridge.pending('read_image_file');

    const movedPads = { ...padsKit, image_path: '/elsewhere/pads.jpg' };
    bridge.respond('get_library', () => libraryText(drumBundle, movedPads, synthPlugin));
    await bridge.emit('done_adding_product', { downloadId: 'x', status: 200, message: 'Done' });
    expect(shownNames()).toEqual(['Drum Bundle', 'Deep Pads', 'Wave Synth']);

    // The answer for the cover the record no longer names arrives last.
    for (const call of bridge.pending('read_image_file')) {
      if (call !== oldPadsRead) await call.resolve(btoa(`cover of ${call.args.path as string}`));
    }
    await oldPadsRead.resolve(btoa(`cover of ${padsKit.image_path}`));
    expect(coverMismatches([drumBundle, movedPads, synthPlugin])).toEqual([]);
    expect(productCard('Deep Pads').querySelector('img')).toHaveAttribute(
      'src',
      coverSource(movedPads.image_path),
    );
  });

  it('without a cover file show no image and log the failure', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const noCover = installedProduct('plain', { product_name: 'Plain Kit', image_path: '' });
    const bridge = createFakeBridge({ libraryText: libraryText(noCover) });
    bridge.respond('read_image_file', () => {
      throw new Error('No such file or directory (os error 2)');
    });
    await renderLayout(bridge);
    await act(async () => {});
    expect(bridge.calls('read_image_file')[0].args).toEqual({ path: '' });
    expect(within(productCard('Plain Kit')).queryByRole('img')).not.toBeInTheDocument();
    expect(errors).toHaveBeenCalledWith('Failed to load image:', expect.any(Error));
  });
});

describe('download cards', () => {
  async function renderWithListeners(bridge: FakeBridge) {
    await renderLayout(bridge);
    await act(async () => {});
    expect(bridge.listenerCount('download-progress')).toBe(1);
  }

  function downloadNames(): string[] {
    return within(listBox())
      .queryAllByRole('group')
      .map((card) => card.getAttribute('aria-label') ?? '');
  }

  it('an empty library without downloads shows the first-run hint and no divider, once loaded', async () => {
    const bridge = createFakeBridge();
    bridge.respond('get_library', null);
    await renderLayout(bridge);
    expect(screen.getByRole('combobox', { name: 'Category' })).toBeInTheDocument();
    // Until the library has answered, an empty list means nothing yet.
    expect(listBox()).toBeEmptyDOMElement();
    await bridge.pending('get_library')[0].resolve('{}');
    expect(listBox()).toHaveTextContent(
      /^Type the product code from your purchase above to install your first product\.$/,
    );
    expect(screen.queryByRole('separator')).not.toBeInTheDocument();
    await bridge.emit('download-progress', progressEvent('one'));
    expect(listBox()).not.toHaveTextContent(/first product/);
  });

  it('bring the divider exactly while downloads run, first in an empty list', async () => {
    const bridge = createFakeBridge();
    await renderWithListeners(bridge);
    await bridge.emit('download-progress', progressEvent('one'));
    expect(listBox().firstElementChild).toHaveTextContent('DOWNLOADING');
    expect(screen.getByRole('separator')).toHaveTextContent('DOWNLOADING');

    await bridge.emit('done_adding_product', { downloadId: 'one', status: 200, message: 'ok' });
    expect(screen.queryByRole('separator')).not.toBeInTheDocument();
    expect(downloadNames()).toEqual([]);
  });

  it('stand below the products in start order, and one finishing leaves the other', async () => {
    const bridge = createFakeBridge({ libraryText: libraryText(padsKit) });
    await renderWithListeners(bridge);
    await bridge.emit('download-progress', progressEvent('first', { product_name: 'Alpha' }));
    await bridge.emit('download-progress', progressEvent('second', { product_name: 'Beta' }));
    await bridge.emit('download-progress', progressEvent('first', { product_name: 'Alpha', progress: 60 }));
    expect(downloadNames()).toEqual(['Alpha', 'Beta']);
    expect(
      productCard('Deep Pads').compareDocumentPosition(screen.getByRole('separator')) &
        Node.DOCUMENT_POSITION_FOLLOWING,
    ).toBeTruthy();

    await bridge.emit('done_adding_product', { downloadId: 'first', status: 200, message: 'ok' });
    expect(downloadNames()).toEqual(['Beta']);
    expect(screen.getByRole('separator')).toBeInTheDocument();
  });

  it('show name, chip and status, with the percentage rounded half up and the bar unrounded', async () => {
    const bridge = createFakeBridge();
    await renderWithListeners(bridge);
    const cases: [number, string][] = [
      [0, '0%'],
      [42.4, '42%'],
      [42.5, '43%'],
      [99.5, '100%'],
      [100, '100%'],
    ];
    for (const [progress] of cases) {
      await bridge.emit(
        'download-progress',
        progressEvent(`p${progress}`, { product_name: `At ${progress}`, progress, tag: 'plugin' }),
      );
    }
    for (const [progress, text] of cases) {
      const card = screen.getByRole('group', { name: `At ${progress}` });
      expect(within(card).getByText(text)).toBeInTheDocument();
      expect(within(card).getByText('Audio Plugin')).toBeInTheDocument();
      expect(within(card).getByText('Downloading...')).toBeInTheDocument();
      expect(within(card).getByRole('progressbar')).toHaveAttribute('aria-valuenow', String(Math.round(progress)));
    }
    const almost = screen.getByRole('group', { name: 'At 99.5' });
    const fill = within(almost).getByRole('progressbar').firstElementChild as HTMLElement;
    expect(fill.style.transform).toBe('translateX(-0.5%)');
  });

  it('keep the last finite percentage when an event carries none', async () => {
    const bridge = createFakeBridge();
    await renderWithListeners(bridge);
    await bridge.emit('download-progress', progressEvent('d', { progress: 40 }));
    const { progress: _none, ...withoutProgress } = progressEvent('d', { statusMessage: 'Unzipping...' });
    await bridge.emit('download-progress', withoutProgress);
    await bridge.emit(
      'download-progress',
      progressEvent('d', { progress: null as never, statusMessage: 'Unzipping...' }),
    );
    const card = screen.getByRole('group', { name: 'Download d' });
    expect(within(card).getByText('40%')).toBeInTheDocument();
    expect(within(card).getByText('Unzipping...')).toBeInTheDocument();
    expect(card.textContent).not.toMatch(/NaN|undefined|null/);
  });

  it('do nothing when clicked', async () => {
    const bridge = createFakeBridge({ libraryText: libraryText(padsKit) });
    await renderWithListeners(bridge);
    await userEvent.click(productCard('Deep Pads'));
    await bridge.emit('download-progress', progressEvent('d', { product_name: 'Gamma' }));
    await answerCoverReads(bridge);
    // The two-second folder check may fall inside a slow click; it is not the click's doing.
    const clickCommands = () => bridge.invocations.filter((call) => call.name !== 'validate_paths');
    const before = clickCommands().length;

    await userEvent.click(screen.getByRole('group', { name: 'Gamma' }));
    expect(clickCommands()).toHaveLength(before);
    expect(screen.getByRole('heading', { name: 'Deep Pads' })).toBeInTheDocument();
    expect(downloadNames()).toEqual(['Gamma']);
  });

  it('expose a whole percentage and a spoken status on their progress bar', async () => {
    const bridge = createFakeBridge();
    await renderWithListeners(bridge);
    await bridge.emit('download-progress', progressEvent('d', { product_name: 'Gamma', progress: 25.009770074655638 }));
    const bar = within(screen.getByRole('group', { name: 'Gamma' })).getByRole('progressbar');
    expect(bar).toHaveAttribute('aria-valuenow', '25');
    expect(bar).toHaveAttribute('aria-valuetext', '25 %, Downloading...');
  });

  it.each([
    ['the card that followed', 'second', 'third'],
    ['the card before, when the last one goes', 'third', 'second'],
    ['the list box, when no card is left', 'only', null],
  ])('move the focus after "Cancel download" to %s', async (_what, cancelled, next) => {
    const bridge = createFakeBridge();
    bridge.respond('cancel_download', () => null);
    await renderWithListeners(bridge);
    const ids = cancelled === 'only' ? ['only'] : ['first', 'second', 'third'];
    for (const id of ids) await bridge.emit('download-progress', progressEvent(id, { product_name: id }));
    const card = screen.getByRole('group', { name: cancelled });
    within(card).getByRole('button', { name: 'Cancel download' }).focus();
    await userEvent.keyboard('{Enter}');
    // The card stays until the job has stopped; a page reload's job goes at once.
    await waitFor(() => expect(screen.queryByRole('group', { name: cancelled })).not.toBeInTheDocument());
    if (next === null) {
      expect(listBox()).toHaveFocus();
    } else {
      const expected = within(screen.getByRole('group', { name: next })).getByRole('button', {
        name: 'Cancel download',
      });
      expect(expected).toHaveFocus();
    }
  });

  it('pause and resume through the native side, saying "Paused" in between', async () => {
    const bridge = createFakeBridge();
    bridge.respond('pause_download', () => null);
    await renderWithListeners(bridge);
    await bridge.emit('download-progress', progressEvent('other', { product_name: 'Other' }));
    const started = screen.getByRole('group', { name: 'Other' });
    // A job from before a reload: the page learns its params from its record once paused.
    bridge.respond('get_unfinished_downloads', () => ({
      downloads: [
        { downloadId: 'other', productCode: 'OTHER', product_name: 'Other', tag: 'sdk', installDir: '/kits', received: 5, total: 10 },
      ],
      warnings: ['never told twice'],
    }));
    await userEvent.click(within(started).getByRole('button', { name: 'Pause download' }));
    expect(bridge.calls('pause_download').map((call) => call.args)).toEqual([{ downloadId: 'other' }]);
    expect(within(started).getByText('Paused')).toBeInTheDocument();
    expect(within(started).queryByRole('button', { name: 'Pause download' })).not.toBeInTheDocument();

    await userEvent.click(within(started).getByRole('button', { name: 'Resume download' }));
    expect(bridge.calls('download_product').map((call) => call.args)).toEqual([
      { params: { productCode: 'OTHER', downloadId: 'other', installDir: '/kits' } },
    ]);
    expect(within(started).getByText('Initializing...')).toBeInTheDocument();
    expect(within(started).getByText('10%')).toBeInTheDocument();

    // Paused again: the card waits for the job's own reply before it offers to resume.
    await userEvent.click(within(started).getByRole('button', { name: 'Pause download' }));
    const resume = within(started).getByRole('button', { name: 'Resume download' });
    expect(resume).toBeDisabled();
    await bridge.pending('download_product')[0].reject('Download paused');
    expect(resume).toBeEnabled();
    expect(within(started).getByText('Paused')).toBeInTheDocument();
    expect(toasts()).toEqual([]);
  });

  it('come back paused from the last run, with their warnings, and a cancel removes what was kept', async () => {
    const bridge = createFakeBridge({
      unfinished: {
        downloads: [
          { downloadId: 'kept', productCode: 'HARBOR', product_name: 'Harbor Drums', tag: 'sdk', installDir: '/kits', received: 300, total: 1000 },
          { downloadId: 'open', productCode: 'OPEN', product_name: 'Open Stream', tag: 'plugin', installDir: '/kits', received: 300, total: 0 },
        ],
        warnings: ['A damaged record of unfinished downloads was dropped'],
      },
    });
    bridge.respond('cancel_download', () => null);
    await renderWithListeners(bridge);
    expect(downloadNames()).toEqual(['Harbor Drums', 'Open Stream']);
    const harbor = screen.getByRole('group', { name: 'Harbor Drums' });
    expect(within(harbor).getByText('Paused')).toBeInTheDocument();
    expect(within(harbor).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '26');
    expect(within(harbor).getByText('26%')).toBeInTheDocument();
    expect(within(screen.getByRole('group', { name: 'Open Stream' })).getByText('0%')).toBeInTheDocument();
    expect(toasts()).toEqual([
      ['warn', 'A damaged record of unfinished downloads was dropped'],
    ]);

    await userEvent.click(within(harbor).getByRole('button', { name: 'Cancel download' }));
    expect(bridge.calls('cancel_download').map((call) => call.args)).toEqual([{ downloadId: 'kept' }]);
    expect(bridge.calls('download_product')).toEqual([]);
    expect(downloadNames()).toEqual(['Open Stream']);
    expect(toasts()).toContainEqual(['warn', 'Cancelled Harbor Drums']);
  });

  it('tell bytes, speed and time left under "Downloading...", and nothing of it once unpacking', async () => {
    const bridge = createFakeBridge();
    await renderWithListeners(bridge);
    await bridge.emit('download-progress', progressEvent('big', { product_name: 'Big Library', progress: 24 }));
    const transfer = {
      id: 'big',
      received: 312 * 2 ** 20,
      total: Math.ceil(1.06 * 2 ** 30),
      bytesPerSecond: 41 * 2 ** 20,
      secondsLeft: 18,
      stalledSeconds: 0,
      attempt: 1,
      attempts: 5,
    };
    await bridge.emit('download-transfer', transfer);
    const card = screen.getByRole('group', { name: 'Big Library' });
    expect(within(card).getByRole('progressbar')).toHaveAccessibleDescription('312 MB of 1.06 GB · 41 MB/s · 18 s left');

    await bridge.emit('download-transfer', { ...transfer, stalledSeconds: 20, attempt: 2 });
    expect(within(card).getByText('312 MB of 1.06 GB · No data for 20 s, waiting... · attempt 2 of 5')).toBeInTheDocument();

    await bridge.emit('download-progress', progressEvent('big', { product_name: 'Big Library', progress: 85, statusMessage: 'Unzipping...', size: undefined }));
    expect(within(card).queryByText(/MB of/)).not.toBeInTheDocument();
    expect(within(card).getByRole('progressbar')).not.toHaveAttribute('aria-describedby');
    expect(within(card).getByRole('button', { name: 'Pause download' })).toBeDisabled();
  });

  it('scroll into the list box once when they appear, and not again on later events', async () => {
    // Forty cards overflow the test's 2400 px list box; the downloads come below them.
    const many = Array.from({ length: 40 }, (_, i) => installedProduct(`p${i}`, { product_name: `Kit ${i}` }));
    const bridge = createFakeBridge({ libraryText: libraryText(...many) });
    await renderWithListeners(bridge);
    const box = listBox();
    // jsdom neither lays out nor scrolls: this box is as tall inside as its
    // rows (100 px each in these tests), and moves to where it is told and
    // says so, as a browser's does.
    Object.defineProperty(box, 'scrollHeight', {
      get: () => Number(box.querySelector('[role="listitem"]')?.getAttribute('aria-setsize') ?? 0) * 100,
    });
    box.scrollTo = ((options: ScrollToOptions) => {
      box.scrollTop = options.top ?? box.scrollTop;
      box.dispatchEvent(new Event('scroll'));
    }) as typeof box.scrollTo;
    const userScrollsToTop = () =>
      act(async () => {
        box.scrollTop = 0;
        box.dispatchEvent(new Event('scroll'));
      });
    /** Whether the download's whole row lies inside the box's view. */
    const inView = (name: string) => {
      const row = screen.queryByRole('group', { name })?.closest<HTMLElement>('[role="listitem"]');
      const top = Number(/translateY\((\d+(?:\.\d+)?)px\)/.exec(row?.style.transform ?? '')?.[1] ?? NaN);
      return top >= box.scrollTop && top + 100 <= box.scrollTop + box.clientHeight;
    };
    expect(box.scrollTop).toBe(0);

    await bridge.emit('download-progress', progressEvent('one', { product_name: 'Alpha' }));
    await waitFor(() => expect(inView('Alpha')).toBe(true));
    await userScrollsToTop();
    await bridge.emit('download-progress', progressEvent('one', { product_name: 'Alpha', progress: 30 }));
    expect(box.scrollTop).toBe(0);

    await bridge.emit('download-progress', progressEvent('two', { product_name: 'Beta' }));
    await waitFor(() => expect(inView('Beta')).toBe(true));
    await userScrollsToTop();
    await bridge.emit('download-progress', progressEvent('one', { product_name: 'Alpha', progress: 50 }));
    await bridge.emit('download-progress', progressEvent('two', { product_name: 'Beta', progress: 20 }));
    expect(box.scrollTop).toBe(0);
  });

  it('have a cancel control that asks to stop exactly their download', async () => {
    const bridge = createFakeBridge();
    bridge.respond('cancel_download', () => null);
    await renderWithListeners(bridge);
    await bridge.emit('download-progress', progressEvent('first', { product_name: 'Alpha' }));
    await bridge.emit('download-progress', progressEvent('second', { product_name: 'Beta' }));

    const beta = screen.getByRole('group', { name: 'Beta' });
    await userEvent.click(within(beta).getByRole('button', { name: 'Cancel download' }));
    expect(bridge.calls('cancel_download').map((call) => call.args)).toEqual([{ downloadId: 'second' }]);
    expect(downloadNames()).toEqual(['Alpha']);
  });
});
