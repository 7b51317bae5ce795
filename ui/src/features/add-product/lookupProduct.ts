import type { ProductEntry } from '../../app/library/useLibrary';

export type LookupOutcome =
  | { kind: 'found'; product: ProductEntry }
  | { kind: 'not-single' }
  | { kind: 'failed' };

/** The lookup address: the code travels as one percent-encoded query value. */
export function lookupUrl(serviceUrl: string, code: string): string {
  const separator = serviceUrl.includes('?') ? '&' : '?';
  return `${serviceUrl}${separator}code=${encodeURIComponent(code)}`;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Asks the product service which product `code` names; never rejects. */
export async function lookupProduct(serviceUrl: string, code: string): Promise<LookupOutcome> {
  let body: unknown;
  try {
    const response = await fetch(lookupUrl(serviceUrl, code));
    if (!response.ok) {
      return { kind: 'failed' };
    }
    body = await response.json();
  } catch (error) {
    console.error('Product lookup failed:', error);
    return { kind: 'failed' };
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
