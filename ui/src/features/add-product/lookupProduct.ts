import type { ProductEntry } from '../../shared/library/useLibrary';

export type LookupOutcome =
  | { kind: 'found'; product: ProductEntry }
  | { kind: 'not-single' }
  | { kind: 'failed' }
  | { kind: 'cancelled' };

/** The lookup address: the code travels as one percent-encoded query value. */
export function lookupUrl(serviceUrl: string, code: string): string {
  const separator = serviceUrl.includes('?') ? '&' : '?';
  return `${serviceUrl}${separator}code=${encodeURIComponent(code)}`;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * How long a look-up may go without its whole answer before it counts as
 * failed, so the busy backdrop never stays up for a service that went silent.
 */
export const lookupTimeoutMs = 30000;

/**
 * Asks the product service which product `code` names; never rejects. A look-up
 * the user stops through `cancel` ends as "cancelled", whatever was under way.
 */
export async function lookupProduct(
  serviceUrl: string,
  code: string,
  cancel?: AbortSignal,
): Promise<LookupOutcome> {
  let body: unknown;
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(new Error('No answer within 30 s')), lookupTimeoutMs);
  const stop = () => abort.abort(new Error('Cancelled'));
  cancel?.addEventListener('abort', stop);
  try {
    if (cancel?.aborted) {
      return { kind: 'cancelled' };
    }
    const response = await fetch(lookupUrl(serviceUrl, code), { signal: abort.signal });
    if (!response.ok) {
      return { kind: cancel?.aborted ? 'cancelled' : 'failed' };
    }
    body = await response.json();
  } catch (error) {
    if (cancel?.aborted) {
      return { kind: 'cancelled' };
    }
    console.error('Product lookup failed:', error);
    return { kind: 'failed' };
  } finally {
    clearTimeout(timer);
    cancel?.removeEventListener('abort', stop);
  }
  if (cancel?.aborted) {
    return { kind: 'cancelled' };
  }
  if (!isObject(body) || !isObject(body.products)) {
    return { kind: 'failed' };
  }
  const entries = Object.values(body.products);
  if (entries.length !== 1) {
    return { kind: 'not-single' };
  }
  const [entry] = entries;
  if (!isObject(entry)) {
    return { kind: 'failed' };
  }
  return { kind: 'found', product: entry as ProductEntry };
}
