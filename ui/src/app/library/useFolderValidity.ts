import { useCallback, useEffect, useRef, useState } from 'react';
import { validatePath } from '../../native';
import type { Library } from './types';

/** How often every installed folder is tested again. */
export const validityPollMs = 2000;

/**
 * Tests every installed folder of the latest library every two seconds and
 * answers, per product key, the last result; false until one has arrived.
 */
export function useFolderValidity(library: Library): (productKey: string) => boolean {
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

  return useCallback((productKey: string) => validity[productKey] === true, [validity]);
}
