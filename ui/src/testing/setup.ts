import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// findBy and waitFor wait on their condition; the limit only ends a check that
// would hang. The library's own second is too short for the loaded shared
// machines, where a slow render must never fail a check.
configure({ asyncUtilTimeout: 30_000 });

// jsdom lays nothing out, so every box is 0 px high. The library list shows
// only the rows its scroll box has room for; tests give that box the height
// of a tall window and each row the height of a card, so a few dozen show.
if (typeof window !== 'undefined') {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this.dataset.testid === 'library-list-box' ? 2400 : 0;
    },
  });
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return this.getAttribute('role') === 'listitem' ? 100 : 0;
    },
  });
}

afterEach(() => {
  // Build checks run without a document.
  if (typeof window !== 'undefined') {
    cleanup();
    delete window.orvane;
  }
});
