import { useEffect, useState } from 'react';
import { readImageFile } from '../../native';

interface LoadedCover {
  path: string;
  source: string;
}

/**
 * Reads the cover at `imagePath` once and returns it as a data address, or
 * undefined until it has been read. A result is only ever shown for the path
 * it was read from, so a late answer for an earlier path never shows up.
 */
export function useCover(imagePath: string): string | undefined {
  const [cover, setCover] = useState<LoadedCover>();

  useEffect(() => {
    let current = true;
    readImageFile(imagePath)
      .then((base64) => {
        // The web view sniffs the real format from the bytes, whatever the prefix says.
        if (current) setCover({ path: imagePath, source: `data:image/png;base64,${base64}` });
      })
      .catch((error: unknown) => console.error('Failed to load image:', error));
    return () => {
      current = false;
    };
  }, [imagePath]);

  return cover?.path === imagePath ? cover.source : undefined;
}
