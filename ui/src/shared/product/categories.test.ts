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
    expect(findCategory(code)).toMatchObject({ code, name, color });
  });

  // WCAG 2 relative luminance and contrast ratio.
  function luminance(hex: string): number {
    const channels = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16) / 255);
    const [r, g, b] = channels.map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  }
  function contrast(a: string, b: string): number {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  }

  it.each(categories.map((category) => [category.name, category]))(
    'gives the %s chip text of at least the AA ratio 4.5:1, and the better of white and near black',
    (_name, category) => {
      expect(contrast(category.text, category.color)).toBeGreaterThanOrEqual(4.5);
      const other = category.text === '#ffffff' ? '#0d0d0d' : '#ffffff';
      expect(contrast(category.text, category.color)).toBeGreaterThan(contrast(other, category.color));
    },
  );

  it.each(['SDK', ' sdk', 'plugins', ''])('finds nothing for the near miss %j', (tag) => {
    expect(findCategory(tag)).toBeUndefined();
  });
});
