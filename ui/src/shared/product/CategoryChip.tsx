import Chip from '@mui/material/Chip';
import { findCategory } from './categories';
import { colours } from '../theme/colours';

export interface CategoryChipProps {
  /** A product's category code; one that names no category gives an empty, uncoloured chip. */
  tag: string;
}

export function CategoryChip({ tag }: CategoryChipProps) {
  const category = findCategory(tag);
  return (
    <Chip
      size="small"
      label={category?.name}
      sx={{
        color: category?.text ?? colours.white,
        fontSize: '0.7rem',
        ...(category && { backgroundColor: category.color }),
      }}
    />
  );
}
