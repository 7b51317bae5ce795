import { act, screen, within } from '@testing-library/react';
import { createElement } from 'react';
import { MainLayout } from '../app/MainLayout';
import type { DownloadProgressPayload, InstalledProduct } from '../native';
import type { FakeBridge } from './fakeBridge';
import { renderWithProviders } from './renderWithProviders';

/** An installed-product record whose every field names its product. */
export function installedProduct(
  key: string,
  fields: Partial<InstalledProduct> = {},
): InstalledProduct {
  return {
    install_path: `/library/${key}`,
    product_name: `Product ${key}`,
    product_key: key,
    image_path: `/covers/${key}.jpg`,
    tag: 'sdk',
    size: '1.00 MB',
    specs: '24 bit WAV',
    description: `All about ${key}.`,
    release_date: '2024-01-01',
    ...fields,
  };
}

/**
 * The text `get_library` answers with, keeping the order of `products`.
 * Records may lack fields, as a hand-edited library file can.
 */
export function libraryText(
  ...products: (Partial<InstalledProduct> & Pick<InstalledProduct, 'product_key'>)[]
): string {
  return JSON.stringify(Object.fromEntries(products.map((p) => [p.product_key, p])));
}

/** A stand-in for a cover's Base64 text that says which file it was read from. */
export function coverText(imagePath: string): string {
  return btoa(`cover of ${imagePath}`);
}

export function coverSource(imagePath: string): string {
  return `data:image/png;base64,${coverText(imagePath)}`;
}

/** Answers every cover read still waiting, each with its own file's text. */
export async function answerCoverReads(bridge: FakeBridge): Promise<void> {
  for (const call of bridge.pending('read_image_file')) {
    await call.resolve(coverText(call.args.path as string));
  }
}

export function progressEvent(
  id: string,
  fields: Partial<DownloadProgressPayload> = {},
): DownloadProgressPayload {
  return {
    id,
    progress: 10,
    product_name: `Download ${id}`,
    tag: 'sdk',
    size: '5.00 MB',
    status: 200,
    statusMessage: 'Downloading...',
    ...fields,
  };
}

/** Renders the main layout in the real providers and waits for the first library load. */
export async function renderLayout(bridge: FakeBridge) {
  const result = renderWithProviders(createElement(MainLayout), { bridge });
  await act(async () => {});
  return result;
}

export function listBox(): HTMLElement {
  return screen.getByTestId('library-list-box');
}

/** The product cards of the list, in the order shown. */
export function productCards(): HTMLElement[] {
  return within(listBox()).queryAllByRole('button');
}

export function productCard(name: string): HTMLElement {
  return within(listBox()).getByRole('button', { name: new RegExp(name) });
}
