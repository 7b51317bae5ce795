import { afterEach, describe, expect, it, vi } from 'vitest';
import { lookupProduct, lookupTimeoutMs, lookupUrl } from './lookupProduct';

describe('lookup address', () => {
  it.each([
    ['https://vendor.example/api/products', 'A B', 'https://vendor.example/api/products?code=A%20B'],
    ['https://vendor.example/api/products?region=eu', 'A&B', 'https://vendor.example/api/products?region=eu&code=A%26B'],
  ])('adds the code to %s as one query value', (service, code, expected) => {
    expect(lookupUrl(service, code)).toBe(expected);
  });
});

describe('lookup without an answer', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('fails once 30 seconds have passed without the whole answer, and not before', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let signal: AbortSignal | undefined;
    vi.stubGlobal(
      'fetch',
      vi.fn((_url: string, init?: RequestInit) => {
        signal = init?.signal ?? undefined;
        return new Promise((_resolve, reject) => {
          signal?.addEventListener('abort', () => reject(signal?.reason));
        });
      }),
    );
    let outcome: unknown;
    void lookupProduct('http://vendor.test/api/products', 'SILENT').then((value) => {
      outcome = value;
    });
    await vi.advanceTimersByTimeAsync(lookupTimeoutMs - 1);
    expect(outcome).toBeUndefined();
    expect(signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toEqual({ kind: 'failed' });
  });

  it.each([
    ['while the request waits for an answer', false],
    ['before the request starts', true],
  ])('ends as cancelled, quietly, when stopped %s', async (_when, stopFirst) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fetchMock = vi.fn(
      (_url: string, init?: RequestInit) =>
        new Promise((_resolve, reject) => {
          init?.signal?.addEventListener('abort', () => reject(init.signal?.reason));
        }),
    );
    vi.stubGlobal('fetch', fetchMock);
    const stop = new AbortController();
    if (stopFirst) stop.abort();
    const outcome = lookupProduct('http://vendor.test/api/products', 'SLOW', stop.signal);
    stop.abort();
    expect(await outcome).toEqual({ kind: 'cancelled' });
    expect(fetchMock).toHaveBeenCalledTimes(stopFirst ? 0 : 1);
    expect(errors).not.toHaveBeenCalled();
  });
});
