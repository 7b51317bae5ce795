import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(() => {
  // Build checks run without a document.
  if (typeof window !== 'undefined') {
    cleanup();
    delete window.orvane;
  }
});
