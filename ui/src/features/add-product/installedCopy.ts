import type { Library, ProductEntry } from '../../shared/library/useLibrary';
import type { InstalledProduct } from '../../native';

/**
 * The library's record of the product a look-up found, if it is installed:
 * matched by the product key the service names, or by name when it names none.
 */
export function installedCopy(library: Library, product: ProductEntry): InstalledProduct | undefined {
  const records = Object.values(library);
  if (typeof product.product_key === 'string' && product.product_key !== '') {
    return records.find((record) => record.product_key === product.product_key);
  }
  return records.find((record) => record.product_name === product.name);
}
