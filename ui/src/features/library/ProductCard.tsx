import Box from '@mui/material/Box';
import Card from '@mui/material/Card';
import type { KeyboardEvent } from 'react';
import type { InstalledProduct } from '../../native';
import { cardLook } from './cardLook';
import { CategoryChip } from './CategoryChip';
import { useCover } from './useCover';

export interface ProductCardProps {
  product: InstalledProduct;
  onPick(): void;
}

export function ProductCard({ product, onPick }: ProductCardProps) {
  const cover = useCover(product.image_path);
  const pickByKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onPick();
    }
  };

  return (
    <Card raised role="button" tabIndex={0} onClick={onPick} onKeyDown={pickByKey} sx={cardLook}>
      <Box sx={{ mt: 1, display: 'flex', gap: 1 }}>
        {cover ? (
          <Box component="img" src={cover} alt="Loaded from filesystem" sx={{ width: 70 }} />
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
          </Box>
        </Box>
      </Box>
    </Card>
  );
}
