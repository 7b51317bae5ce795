import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { createFakeBridge } from '../testing/fakeBridge';
import { installedProduct, libraryText, listBox, productCard, progressEvent, renderLayout } from '../testing/products';

// The page's fixed look, read back as computed styles: colours, sizes and
// stacking of the parts whose look is fixed. The expected values are written
// as the look is described, in CSS colour words and hex, and compared as the
// engine reports them. jsdom lays nothing out and does not weigh selectors
// against each other, so only what a component sets on its own element is
// read here; layout and the real engine's result are the window tests' part.

const named: Record<string, string> = { white: '#ffffff', black: '#000000', gray: '#808080' };

/** A colour as computed styles report it: `rgb(r, g, b)`. */
function rgb(colour: string): string {
  let hex = (named[colour] ?? colour).replace('#', '');
  if (hex.length === 3) hex = [...hex].map((digit) => digit + digit).join('');
  const [r, g, b] = [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}

const colourProperties = new Set(['color', 'background-color', 'fill', 'border-color']);

/** The computed values of `element` for the properties `expected` names. */
function lookOf(element: Element, expected: Record<string, string>): Record<string, string> {
  const style = getComputedStyle(element);
  // jsdom leaves some colours (an SVG fill) as written.
  const value = (property: string) => {
    const computed = style.getPropertyValue(property);
    return colourProperties.has(property) && computed.startsWith('#') ? rgb(computed) : computed;
  };
  return Object.fromEntries(Object.keys(expected).map((property) => [property, value(property)]));
}

function expectedLook(expected: Record<string, string>): Record<string, string> {
  return Object.fromEntries(
    Object.entries(expected).map(([property, value]) => [property, colourProperties.has(property) ? rgb(value) : value]),
  );
}

type LookCase = readonly [what: string, element: () => Element, expected: Record<string, string>];

function expectLooks(cases: readonly LookCase[]) {
  const found = cases.map(([what, element, expected]) => [what, lookOf(element(), expected)]);
  expect(Object.fromEntries(found)).toEqual(Object.fromEntries(cases.map(([what, , expected]) => [what, expectedLook(expected)])));
}

const kit = installedProduct('kit', { product_name: 'Night Drums', tag: 'sdk', size: '80.00 MB', specs: 'VST3, AU' });
const plugin = installedProduct('synth', { product_name: 'Wave Synth', tag: 'plugin' });
const odd = installedProduct('odd', { product_name: 'Odd Thing', tag: 'sampler' });

async function renderLibrary() {
  const bridge = createFakeBridge({ libraryText: libraryText(kit, plugin, odd) });
  await renderLayout(bridge);
  await screen.findByText('Night Drums');
  return bridge;
}

function chipOf(card: HTMLElement): Element {
  const chip = card.querySelector('.MuiChip-root');
  if (!chip) throw new Error('the card has no chip');
  return chip;
}

function button(name: string, inside: HTMLElement = document.body): HTMLElement {
  return within(inside).getByRole('button', { name });
}

describe('the fixed look', () => {
  it('of the panes, the product cards, their chips and a download card', async () => {
    const bridge = await renderLibrary();
    await bridge.emit('download-progress', progressEvent('d1', { product_name: 'Bass Engine', progress: 43 }));
    const downloadCard = await screen.findByRole('group', { name: 'Bass Engine' });
    const layout = listBox().closest('.MuiPaper-root');
    if (!layout) throw new Error('the list box is not inside the layout card');

    expectLooks([
      ['layout card', () => layout, { 'background-color': '#111', 'min-width': '900px', overflow: 'hidden' }],
      ['list box', listBox, { height: '80vh', 'border-top': `2px solid ${rgb('black')}` }],
      [
        'product card',
        () => productCard('Night Drums'),
        { 'background-color': '#222', color: 'white', padding: '8px', margin: '8px', 'border-radius': '8px', cursor: 'pointer' },
      ],
      ['kit chip', () => chipOf(productCard('Night Drums')), { 'background-color': '#53B6C5', color: '#0D0D0D' }],
      ['plugin chip', () => chipOf(productCard('Wave Synth')), { 'background-color': '#53B64A', color: '#0D0D0D' }],
      ['chip of an unknown tag', () => chipOf(productCard('Odd Thing')), { color: 'white' }],
      [
        'download card',
        () => downloadCard,
        { 'background-color': '#222', color: 'white', padding: '8px', margin: '8px', 'border-radius': '8px', cursor: 'pointer' },
      ],
      ['card control', () => button('Cancel download', downloadCard), { color: '#F0F0F0' }],
    ]);
  });

  it('of the code field, the category filter and the install dialog', async () => {
    await renderLibrary();
    const field = screen.getByRole('textbox', { name: 'Product code' });
    expectLooks([
      ['code field', () => field.closest('.MuiOutlinedInput-root') as Element, { 'background-color': 'white', 'border-radius': '4px' }],
      ['plus button', () => button('Add product'), { color: '#767676' }],
      ['category filter', () => screen.getByRole('combobox', { name: 'Category' }), { color: '#F0F0F0' }],
    ]);
    await userEvent.type(field, 'CODE');
    expectLooks([['plus button', () => button('Add product'), { color: '#222222' }]]);
  });

  it('of the detail view and its two dialogs', async () => {
    await renderLibrary();
    await userEvent.click(productCard('Night Drums'));
    const heading = await screen.findByRole('heading', { name: 'Night Drums' });
    const frame = heading.closest('.MuiGrid-container')?.parentElement;
    if (!frame) throw new Error('the detail view has no frame');

    expectLooks([
      ['detail frame', () => frame, { 'background-color': '#111', color: 'white', 'border-radius': '16px', padding: '32px' }],
      ['size and specs', () => within(frame).getByText(/80\.00 MB/), { color: 'gray', 'font-size': '14px' }],
      ['"Search"', () => button('Search'), { 'background-color': '#F0F0F0', color: '#0D0D0D' }],
      ['"BULA"', () => button('BULA'), { color: '#aaa' }],
      ['"EULA"', () => button('EULA'), { color: '#aaa' }],
      ['bin', () => button('Remove installation').querySelector('svg') as Element, { fill: '#e53e3e' }],
    ]);

    await userEvent.click(button('Remove installation'));
    const remove = await screen.findByRole('dialog', { name: 'Remove Installation' });
    expectLooks([
      ['dialog', () => remove.closest('.MuiDialog-root') as Element, { 'z-index': '1000' }],
      ['dialog surface', () => remove, { 'background-color': '#222222', 'border-radius': '10px' }],
      ['"Delete"', () => button('Delete', remove), { 'background-color': '#53b64a', color: '#0D0D0D', width: '130px' }],
      ['"Abort"', () => button('Abort', remove), { 'background-color': '#e53e3e', color: '#0D0D0D', 'min-width': '130px' }],
    ]);
  });
});
