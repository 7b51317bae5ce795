import { useLibraryShelf } from '../../shared/library/useLibrary';
import { ProductView } from './ProductView';

export interface ProductDetailProps {
  /** The selected product's key. */
  productKey: string;
}

/**
 * Shows the selected product's current record. When a reload no longer holds
 * it, nothing is shown; another product gets a fresh view with its own cover
 * and dialog state.
 */
export function ProductDetail({ productKey }: ProductDetailProps) {
  const { library } = useLibraryShelf();
  const product = Object.hasOwn(library, productKey) ? library[productKey] : undefined;
  if (!product) return null;
  return <ProductView key={productKey} product={product} />;
}
