import Box from '@mui/material/Box';
import Card from '@mui/material/Card';
import { memo, type KeyboardEvent } from 'react';
import type { InstalledProduct } from '../../native';
import { cardLook } from './cardLook';
import { CategoryChip } from '../../shared/product/CategoryChip';
import { FolderMissingIcon } from './FolderMissingIcon';
import { useCover } from '../../shared/product/useCover';
import { colours } from '../../shared/theme/colours';

export interface ProductCardProps {
  /** The product's key in the library, handed to `onPick`. */
  productKey: string;
  product: InstalledProduct;
  /** Whether the detail view shows this product. */
  selected: boolean;
  /** Whether the last test found the product's folder gone. */
  folderMissing: boolean;
  onPick(productKey: string): void;
}

/**
 * One installed product in the list. Drawn again only when what it shows
 * changes: the list hands it the same product and the same callback
 * otherwise, so a download's progress beside it costs it nothing.
 */
export const ProductCard = memo(function ProductCard({
  productKey,
  product,
  selected,
  folderMissing,
  onPick,
}: ProductCardProps) {
  // The card exists only while it is in view (the list is virtualised), so
  // its cover is read when it comes into view and let go when it leaves.
  const cover = useCover(product.image_path);
  const pickByKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onPick(productKey);
    }
  };

  return (
    <Card
      raised
      role="button"
      tabIndex={0}
      aria-current={selected ? 'true' : undefined}
      onClick={() => onPick(productKey)}
      onKeyDown={pickByKey}
      sx={{
        ...cardLook,
        '&:focus-visible': { outline: `2px solid ${colours.light}`, outlineOffset: '2px' },
        // The picked card carries a light edge, so the selection is seen as well as heard.
        ...(selected && { boxShadow: `inset 3px 0 0 ${colours.light}` }),
      }}
    >
      <Box sx={{ mt: 1, display: 'flex', gap: 1 }}>
        {cover ? (
          // The card is named by its text (product, category, size, a missing
          // folder); a name on the cover would only say the product twice.
          <Box component="img" src={cover} alt="" sx={{ width: 70 }} />
        ) : (
          // An image without source would show a broken-image glyph and its
          // alternative text; an empty slot of the same width shows nothing.
          <Box sx={{ width: 70, flexShrink: 0 }} />
        )}
        <Box sx={{ display: 'flex', flexDirection: 'column', gap: 1, alignItems: 'center' }}>
          <Box sx={{ fontSize: 14 }}>{product.product_name}</Box>
          <Box
            sx={{ alignSelf: 'flex-start', display: 'flex', gap: 1, alignItems: 'center' }}
          >
            <CategoryChip tag={product.tag} />
            <Box sx={{ fontSize: 10 }}>{product.size}</Box>
            {folderMissing && <FolderMissingIcon sx={{ fontSize: 18, color: colours.folderMissing }} />}
          </Box>
        </Box>
      </Box>
    </Card>
  );
});
