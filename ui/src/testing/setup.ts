import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach, vi } from 'vitest';

// The logo player needs a real canvas and WebAssembly; page tests use a
// recording stand-in, and the real one is exercised in the browser script.
vi.mock('../app/splash/logoPlayer', () => ({
  logoAnimationUrl: '/Orvane_Logo_Anim_1.0.riv',
  logoStateMachine: 'State Machine 1',
  createLogoPlayer: vi.fn(() => ({ play: vi.fn(), cleanup: vi.fn() })),
}));

afterEach(() => {
  // Build checks run without a document.
  if (typeof window !== 'undefined') {
    cleanup();
    delete window.orvane;
  }
});
