import FormControl from '@mui/material/FormControl';
import MenuItem from '@mui/material/MenuItem';
import Select from '@mui/material/Select';
import { categories } from '../../shared/product/categories';
import { CategoryChip } from '../../shared/product/CategoryChip';
import { colours } from '../../shared/theme/colours';

export interface CategoryFilterProps {
  /** The selected category code. */
  value: string;
  onChange(code: string): void;
}

const filterText = colours.light;
const noOutline = { borderColor: 'transparent' };

export function CategoryFilter({ value, onChange }: CategoryFilterProps) {
  return (
    <FormControl>
      <Select
        value={value}
        onChange={(event) => onChange(event.target.value)}
        renderValue={(code) => <CategoryChip tag={code} />}
        // The filter has no visible label; screen readers still need a name.
        inputProps={{ 'aria-label': 'Category' }}
        MenuProps={{ slotProps: { paper: { sx: { backgroundColor: colours.surface } } } }}
        sx={{
          color: filterText,
          '& .MuiSelect-icon': { color: filterText },
          '& .MuiOutlinedInput-notchedOutline': noOutline,
          '&:hover .MuiOutlinedInput-notchedOutline': noOutline,
          '&.Mui-focused .MuiOutlinedInput-notchedOutline': noOutline,
          // The outline stays transparent; a ring shows where the keyboard is.
          '& .MuiSelect-select:focus-visible': { outline: `2px solid ${colours.focusRing}`, outlineOffset: '-2px', borderRadius: '4px' },
        }}
      >
        {categories.map((category) => (
          <MenuItem key={category.code} value={category.code}>
            <CategoryChip tag={category.code} />
          </MenuItem>
        ))}
      </Select>
    </FormControl>
  );
}
