import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const mounted = vi.fn();

let frames: FrameRequestCallback[];
let visibility: DocumentVisibilityState;

beforeEach(() => {
  vi.resetModules();
  mounted.mockClear();
  // Registered again for each case, so each fresh import of the page counts.
  vi.doMock('./mountPage', () => {
    mounted();
    return {};
  });
  frames = [];
  visibility = 'visible';
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the document script', () => {
  it('starts the page only after the window has drawn a frame', async () => {
    await import('./main');
    await vi.dynamicImportSettled();
    expect(mounted).not.toHaveBeenCalled();

    frames.forEach((callback) => callback(0));
    await vi.dynamicImportSettled();
    expect(mounted).toHaveBeenCalledTimes(1);
  });

  it.each<[string, DocumentVisibilityState, boolean]>([
    ['not shown at the start', 'hidden', false],
    ['hidden before its first frame', 'visible', true],
  ])('starts the page at once for a window %s, where no frame comes', async (_, atStart, hiddenLater) => {
    visibility = atStart;
    await import('./main');
    if (hiddenLater) {
      visibility = 'hidden';
      document.dispatchEvent(new Event('visibilitychange'));
    }
    await vi.dynamicImportSettled();
    expect(mounted).toHaveBeenCalledTimes(1);
  });
});
