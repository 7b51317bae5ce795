import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { AppProviders } from '../app/AppProviders';
import { createFakeBridge, type FakeBridge } from './fakeBridge';

export interface RenderWithProvidersOptions {
  /** A bridge made by the test; a fresh one with an empty library otherwise. */
  bridge?: FakeBridge;
}

export interface RenderWithProvidersResult extends RenderResult {
  bridge: FakeBridge;
}

/** Renders `ui` inside the page's real providers: themes, toasts and the library state. */
export function renderWithProviders(
  ui: ReactElement,
  options: RenderWithProvidersOptions = {},
): RenderWithProvidersResult {
  const bridge = options.bridge ?? createFakeBridge();
  const result = render(<AppProviders>{ui}</AppProviders>);
  return { ...result, bridge };
}
