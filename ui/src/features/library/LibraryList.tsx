import Divider from '@mui/material/Divider';
import type { InstalledProduct } from '../../native';
import { useLibrary } from '../../app/library/useLibrary';
import { DownloadCard } from './DownloadCard';
import { ProductCard } from './ProductCard';

export interface LibraryListProps {
  /** The selected category code; `all` shows every product. */
  category: string;
  onPick(productKey: string): void;
}

/** Whether a product belongs in the list under the selected category. */
function passesFilter(product: InstalledProduct, category: string): boolean {
  if (category === 'all') return true;
  return typeof product.tag === 'string' && product.tag.includes(category);
}

export function LibraryList({ category, onPick }: LibraryListProps) {
  const { library, downloads: tracked, PauseDownload, ResumeDownload, CancelDownload } = useLibrary();
  const products = Object.entries(library).filter(([, product]) =>
    passesFilter(product, category),
  );
  const downloads = Object.entries(tracked);

  return (
    <>
      {products.map(([key, product]) => (
        // Keyed by product, so a card never keeps another product's cover.
        <ProductCard key={key} product={product} onPick={() => onPick(key)} />
      ))}
      {downloads.length > 0 && (
        <Divider
          sx={{
            my: 1,
            '&::before, &::after': { borderColor: 'rgba(255, 255, 255, 0.3)' },
          }}
        >
          DOWNLOADING
        </Divider>
      )}
      {downloads.map(([id, download]) => (
        <DownloadCard
          key={id}
          downloadId={id}
          download={download}
          onPause={PauseDownload}
          onResume={ResumeDownload}
          onCancel={CancelDownload}
        />
      ))}
    </>
  );
}
