import Box from '@mui/material/Box';
import Card from '@mui/material/Card';
import { useState } from 'react';
import { AddProductField } from '../features/add-product/AddProductField';
import { ProductDetail } from '../features/detail/ProductDetail';
import { CategoryFilter } from '../features/library/CategoryFilter';
import { LibraryList } from '../features/library/LibraryList';
import { ShopLogoLink } from './ShopLogoLink';
import { colours } from '../shared/theme/colours';

export type MainLayoutProps = Record<string, never>;

const paneColours = { bgcolor: colours.pane, color: colours.white };

/** Present for screen readers, drawn nowhere. */
const visuallyHidden = {
  position: 'absolute',
  width: '1px',
  height: '1px',
  margin: '-1px',
  padding: 0,
  overflow: 'hidden',
  clip: 'rect(0 0 0 0)',
  whiteSpace: 'nowrap',
  border: 0,
} as const;

export function MainLayout() {
  const [category, setCategory] = useState('all');
  const [selectedKey, setSelectedKey] = useState<string | null>(null);

  return (
    <Card
      component="main"
      elevation={6}
      sx={{ display: 'flex', flexDirection: 'row', minWidth: '900px', overflow: 'hidden', bgcolor: colours.pane }}
    >
      <Box
        data-testid="left-pane"
        sx={{
          ...paneColours,
          width: '40%',
          height: '100vh',
          padding: '16px',
          // Padding inside the 100vh, so the window itself never scrolls by it.
          boxSizing: 'border-box',
          display: 'flex',
          flexDirection: 'column',
        }}
      >
        {/* The window's title, for screen readers; the logo says it to the eye. */}
        <Box component="h1" sx={visuallyHidden}>
          Orvane Store
        </Box>
        <AddProductField />
        <CategoryFilter value={category} onChange={setCategory} />
        <LibraryList category={category} selectedKey={selectedKey} onPick={setSelectedKey} />
      </Box>
      <Box
        data-testid="right-pane"
        sx={{
          ...paneColours,
          width: '60%',
          padding: '32px',
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          gap: '16px',
        }}
      >
        <ShopLogoLink />
        {selectedKey === null ? <div /> : <ProductDetail productKey={selectedKey} />}
      </Box>
    </Card>
  );
}
