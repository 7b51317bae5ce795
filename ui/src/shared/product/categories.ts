export interface Category {
  code: string;
  name: string;
  color: string;
  /** The chip's text colour: whichever of white and near black reads better on `color`. */
  text: string;
}

/**
 * Filter order; `all` is no product category but stands for every product.
 * The table is data, spelled as the categories are defined, so its colours
 * are not names of the shared colour set.
 */
export const categories: readonly Category[] = [
  { code: 'all', name: 'All', color: '#0d0d0d', text: '#ffffff' },
  // White on these light hues is too faint for small bold text; near black
  // keeps the hue and reads well above the AA ratio.
  { code: 'sdk', name: 'Sound Design Kit', color: '#53B6C5', text: '#0d0d0d' },
  { code: 'plugin', name: 'Audio Plugin', color: '#53B64A', text: '#0d0d0d' },
];

export function findCategory(tag: string): Category | undefined {
  return categories.find((category) => category.code === tag);
}
