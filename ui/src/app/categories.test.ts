import { describe, expect, it } from 'vitest';
import { categories, findCategory } from './categories';

describe('category table', () => {
  it('lists all, sdk and plugin in filter order', () => {
    expect(categories.map((category) => category.code)).toEqual(['all', 'sdk', 'plugin']);
  });

  it.each([
    ['sdk', 'Sound Design Kit', '#53B6C5'],
    ['plugin', 'Audio Plugin', '#53B64A'],
    ['all', 'All', '#0d0d0d'],
  ])('finds %s by its exact code', (code, name, color) => {
    expect(findCategory(code)).toEqual({ code, name, color });
  });

  it.each(['SDK', ' sdk', 'plugins', ''])('finds nothing for the near miss %j', (tag) => {
    expect(findCategory(tag)).toBeUndefined();
  });
});
