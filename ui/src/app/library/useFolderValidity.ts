import { useEffect, useMemo, useRef, useState } from 'react';
import { validatePath } from '../../native';
import type { Library } from '../../shared/library/types';

/** How often every installed folder is tested again. */
export const validityPollMs = 2000;

export interface FolderValidity {
  /** The last test found the product's folder; false until one has answered. */
  isValid(productKey: string): boolean;
  /** The last test found the folder gone; false until one has answered. */
  folderMissing(productKey: string): boolean;
}

/**
 * Tests every installed folder of the latest library every two seconds and
 * answers, per product key, the last result.
 */
export function useFolderValidity(library: Library): FolderValidity {
  const [validity, setValidity] = useState<Record<string, boolean>>({});
  // A tick tests the latest library, not the one its timer was created with.
  const libraryRef = useRef(library);
  useEffect(() => {
    libraryRef.current = library;
  }, [library]);

  useEffect(() => {
    // A product whose last folder check has not answered yet (a dead network
    // mount) is not checked again until it has, so waiting calls never pile up.
    const checking = new Set<string>();
    const timer = setInterval(() => {
      for (const record of Object.values(libraryRef.current)) {
        const key = record.product_key;
        if (checking.has(key)) continue;
        checking.add(key);
        validatePath(record.install_path)
          .finally(() => checking.delete(key))
          .then((answer) => {
            const valid = answer === true;
            // An unchanged result keeps the same map, so the views are not
            // redrawn every two seconds for nothing.
            setValidity((current) => (current[key] === valid ? current : { ...current, [key]: valid }));
          })
          .catch((error: unknown) => console.error('Folder test failed:', error));
      }
    }, validityPollMs);
    return () => clearInterval(timer);
  }, []);

  return useMemo(
    () => ({
      isValid: (productKey: string) => validity[productKey] === true,
      folderMissing: (productKey: string) => validity[productKey] === false,
    }),
    [validity],
  );
}
