import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// findBy and waitFor wait on their condition; the limit only ends a check that
// would hang. The library's own second is too short for the loaded shared
// machines, where a slow render must never fail a check.
configure({ asyncUtilTimeout: 30_000 });

afterEach(() => {
  // Build checks run without a document.
  if (typeof window !== 'undefined') {
    cleanup();
    delete window.orvane;
  }
});
