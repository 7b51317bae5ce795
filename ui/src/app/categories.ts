export interface Category {
  code: string;
  name: string;
  color: string;
}

/** Filter order; `all` is no product category but stands for every product. */
export const categories: readonly Category[] = [
  { code: 'all', name: 'All', color: '#0d0d0d' },
  { code: 'sdk', name: 'Sound Design Kit', color: '#53B6C5' },
  { code: 'plugin', name: 'Audio Plugin', color: '#53B64A' },
];

export function findCategory(tag: string): Category | undefined {
  return categories.find((category) => category.code === tag);
}
