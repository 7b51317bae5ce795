import { describe, expect, it } from 'vitest';
import { lookupUrl } from './lookupProduct';

describe('lookup address', () => {
  it.each([
    ['https://vendor.example/api/products', 'A B', 'https://vendor.example/api/products?code=A%20B'],
    ['https://vendor.example/api/products?region=eu', 'A&B', 'https://vendor.example/api/products?region=eu&code=A%26B'],
  ])('adds the code to %s as one query value', (service, code, expected) => {
    expect(lookupUrl(service, code)).toBe(expected);
  });
});
