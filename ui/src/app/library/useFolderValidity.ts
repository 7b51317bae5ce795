import { useEffect, useMemo, useRef, useState } from 'react';
import { validatePath, validatePaths } from '../../native';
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
    // Every folder goes in one call per tick: a call each would cost both
    // processes a message and a reply per product, every two seconds, for
    // an answer that almost never changes.
    let listed = false;
    // A product whose own check has not answered yet (a dead network mount)
    // is not checked again until it has, so waiting calls never pile up.
    const checking = new Set<string>();
    // Which tick each product's shown result comes from: a list held up by a
    // dead mount answers late, and must not undo what a later check found.
    let ticks = 0;
    const resultTick = new Map<string, number>();

    const show = (tick: number, results: Array<[string, boolean]>) => {
      const fresh = results.filter(([key]) => (resultTick.get(key) ?? 0) < tick);
      for (const [key] of fresh) resultTick.set(key, tick);
      // An unchanged result keeps the same map, so the views are not redrawn
      // every two seconds for nothing.
      setValidity((current) => {
        const changed = fresh.filter(([key, valid]) => current[key] !== valid);
        return changed.length === 0 ? current : { ...current, ...Object.fromEntries(changed) };
      });
    };
    const failed = (error: unknown) => console.error('Folder test failed:', error);

    const timer = setInterval(() => {
      const tick = ++ticks;
      const records = Object.values(libraryRef.current).filter((record) => !checking.has(record.product_key));
      if (records.length === 0) return;
      if (!listed) {
        listed = true;
        validatePaths(records.map((record) => record.install_path))
          .then((answers) => {
            const results: Array<[string, boolean]> = [];
            records.forEach((record, index) => {
              const answer: unknown = Array.isArray(answers) ? answers[index] : undefined;
              // A test that failed keeps the last result.
              if (typeof answer === 'boolean') results.push([record.product_key, answer]);
            });
            show(tick, results);
          }, failed)
          .finally(() => {
            listed = false;
          });
        return;
      }
      // The last list still waits for a folder that hangs. Until it answers,
      // each folder is checked alone, so the others still show when they go
      // missing; the hung one's check joins the one already running.
      for (const record of records) {
        const key = record.product_key;
        checking.add(key);
        validatePath(record.install_path)
          .finally(() => checking.delete(key))
          .then((answer) => show(tick, [[key, answer === true]]), failed);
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
