import Box from '@mui/material/Box';
import Divider from '@mui/material/Divider';
import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useEffect, useRef, type ReactNode } from 'react';
import type { InstalledProduct } from '../../native';
import { useDownload, useLibraryShelf } from '../../shared/library/useLibrary';
import { DownloadCard, type DownloadCardProps } from './DownloadCard';
import { ProductCard } from './ProductCard';
import { useFocusAfterCancel } from './useFocusAfterCancel';
import { alpha } from '@mui/material/styles';
import { colours } from '../../shared/theme/colours';

export interface LibraryListProps {
  /** The selected category code; `all` shows every product. */
  category: string;
  /** The product the detail view shows, if any. */
  selectedKey: string | null;
  onPick(productKey: string): void;
}

export const firstRunHint = 'Type the product code from your purchase above to install your first product.';
export const emptyCategoryHint = 'No products in this category.';

/** Whether a product belongs in the list under the selected category. */
function passesFilter(product: InstalledProduct, category: string): boolean {
  if (category === 'all') return true;
  return typeof product.tag === 'string' && product.tag.includes(category);
}

type Row =
  | { kind: 'product'; key: string; product: InstalledProduct }
  | { kind: 'divider' }
  | { kind: 'download'; id: string };

function rowKey(row: Row): string {
  if (row.kind === 'product') return `product:${row.key}`;
  if (row.kind === 'download') return `download:${row.id}`;
  return 'divider';
}

/** A first guess of a card's height with its margins; each row is measured once shown. */
const estimatedRowPx = 106;
/** Rows kept above and below the visible ones, so scrolling and Tab find them ready. */
const overscanRows = 6;

function Hint({ children }: { children: ReactNode }) {
  return (
    <Box component="p" sx={{ m: 2, color: colours.hint, fontSize: 14, fontWeight: 700, lineHeight: 1.5 }}>
      {children}
    </Box>
  );
}

/**
 * One download's card. It alone follows the download's steps, a few a second,
 * so the list around it is drawn again only when a download starts or goes.
 */
function DownloadRow({ downloadId, ...handlers }: Omit<DownloadCardProps, 'download'>) {
  const download = useDownload(downloadId);
  return download === undefined ? null : <DownloadCard downloadId={downloadId} download={download} {...handlers} />;
}

/**
 * The library list box: the product cards that pass the category, then the
 * downloads, running or paused, under a divider. Only the rows in view, and a few either
 * side, exist, so a library of thousands costs what a screenful does.
 */
export function LibraryList({ category, selectedKey, onPick }: LibraryListProps) {
  const { library, libraryLoaded, downloadIds, pauseDownload, resumeDownload, cancelDownload, folderMissing } =
    useLibraryShelf();
  const scrollRef = useRef<HTMLDivElement>(null);
  const products = Object.entries(library).filter(([, product]) => passesFilter(product, category));
  const focusAfterCancel = useFocusAfterCancel(scrollRef, downloadIds);
  // One callback for every card, so a card is drawn again only when its own download changes.
  const cancelWithFocus = useCallback(
    (downloadId: string) => {
      focusAfterCancel(downloadId);
      cancelDownload(downloadId);
    },
    [focusAfterCancel, cancelDownload],
  );

  const rows: Row[] = products.map(([key, product]) => ({ kind: 'product', key, product }));
  if (downloadIds.length > 0) {
    rows.push({ kind: 'divider' });
    for (const id of downloadIds) rows.push({ kind: 'download', id });
  }

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => estimatedRowPx,
    overscan: overscanRows,
    // Measurements follow the row, not its place, when the filter or a load
    // moves rows around.
    getItemKey: (index) => rowKey(rows[index]),
  });

  const renderRow = (row: Row) => {
    if (row.kind === 'product') {
      return (
        // Keyed by product, so a card never keeps another product's cover.
        <ProductCard
          key={row.key}
          productKey={row.key}
          product={row.product}
          selected={row.key === selectedKey}
          folderMissing={folderMissing(row.product.product_key)}
          onPick={onPick}
        />
      );
    }
    if (row.kind === 'divider') {
      return (
        <Divider sx={{ my: 1, '&::before, &::after': { borderColor: alpha(colours.white, 0.3) } }}>
          DOWNLOADING
        </Divider>
      );
    }
    return (
      <DownloadRow
        key={row.id}
        downloadId={row.id}
        onPause={pauseDownload}
        onResume={resumeDownload}
        onCancel={cancelWithFocus}
      />
    );
  };

  // A download that was not there on the last render (one just started, or
  // found unfinished on disk) is scrolled into the list box once, so it is
  // seen at once; the newest one when several appear together.
  const shownDownloads = useRef(new Set(downloadIds));
  useEffect(() => {
    const newest = downloadIds.filter((id) => !shownDownloads.current.has(id)).at(-1);
    shownDownloads.current = new Set(downloadIds);
    if (newest === undefined) return;
    virtualizer.scrollToIndex(
      rows.findIndex((row) => row.kind === 'download' && row.id === newest),
      { align: 'auto' },
    );
  });

  let hint: string | null = null;
  if (libraryLoaded && products.length === 0) {
    if (Object.keys(library).length > 0) hint = emptyCategoryHint;
    else if (downloadIds.length === 0) hint = firstRunHint;
  }

  return (
    <Box
      ref={scrollRef}
      data-testid="library-list-box"
      role="region"
      aria-label="Library"
      // The box itself takes focus when the card that had it goes away.
      tabIndex={-1}
      sx={{
        display: 'flex',
        flexDirection: 'column',
        mb: '16px',
        height: '80vh',
        border: `2px solid ${colours.black}`,
        overflowY: 'scroll',
        overflowX: 'hidden',
        '&:focus-visible': { outline: `2px solid ${colours.light}` },
      }}
    >
      {hint && <Hint>{hint}</Hint>}
      {rows.length > 0 && (
        <Box
          role="list"
          sx={{ position: 'relative', width: '100%', flexShrink: 0, height: virtualizer.getTotalSize() }}
        >
          {virtualizer.getVirtualItems().map((item) => {
            const row = rows[item.index];
            return (
              <Box
                key={item.key}
                ref={virtualizer.measureElement}
                data-index={item.index}
                data-download-id={row.kind === 'download' ? row.id : undefined}
                role="listitem"
                aria-setsize={rows.length}
                aria-posinset={item.index + 1}
                // Absolutely placed, so the card's margins stay inside the
                // measured height instead of collapsing through it.
                sx={{ position: 'absolute', top: 0, left: 0, width: '100%' }}
                style={{ transform: `translateY(${item.start}px)` }}
              >
                {renderRow(row)}
              </Box>
            );
          })}
        </Box>
      )}
    </Box>
  );
}
