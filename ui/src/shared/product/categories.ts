import { colours } from '../theme/colours';

export interface Category {
  code: string;
  name: string;
  color: string;
  /** The chip's text colour: whichever of white and near black reads better on `color`. */
  text: string;
}

/** Filter order; `all` is no product category but stands for every product. */
export const categories: readonly Category[] = [
  { code: 'all', name: 'All', color: colours.ink, text: colours.white },
  // White on these light hues is too faint for small bold text; near black
  // keeps the hue and reads well above the AA ratio.
  { code: 'sdk', name: 'Sound Design Kit', color: '#53B6C5', text: colours.ink },
  { code: 'plugin', name: 'Audio Plugin', color: '#53B64A', text: colours.ink },
];

export function findCategory(tag: string): Category | undefined {
  return categories.find((category) => category.code === tag);
}
