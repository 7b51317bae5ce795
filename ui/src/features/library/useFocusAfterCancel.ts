import { useCallback, useEffect, useRef, type RefObject } from 'react';

/**
 * After "Cancel download" the card, and the button that had the focus, go
 * once the job has stopped. Focus then moves to the card that followed it (or
 * the one before), or to the list box, instead of falling to the page body.
 * Returns the call to make when a cancel is asked for.
 */
export function useFocusAfterCancel(
  listBox: RefObject<HTMLElement | null>,
  downloadIds: string[],
): (downloadId: string) => void {
  // Download ids are UUIDs from this page or the native side's events; a
  // line break in one would only make it match nothing.
  // The cancelled id and the order of the cards when it was asked for.
  const pending = useRef<{ id: string; order: string[] } | null>(null);
  const key = downloadIds.join('\n');

  useEffect(() => {
    const cancel = pending.current;
    const box = listBox.current;
    if (!cancel || !box || key.split('\n').includes(cancel.id)) return;
    pending.current = null;
    // The user may have moved on meanwhile; only a focus that was lost with
    // the card is put back.
    const active = document.activeElement;
    if (active && active !== document.body && box.ownerDocument.contains(active)) return;
    const at = cancel.order.indexOf(cancel.id);
    const candidates = [...cancel.order.slice(at + 1), ...cancel.order.slice(0, at).reverse()];
    for (const id of candidates) {
      const next = box.querySelector<HTMLElement>(
        `[data-download-id="${CSS.escape(id)}"] button[aria-label="Cancel download"]`,
      );
      if (next) {
        next.focus();
        return;
      }
    }
    box.focus();
    // `key` stands for the list of ids: the effect runs when that changes.
  }, [key, listBox]);

  // The order the user saw when asking, read through a ref so the call stays
  // the same across renders and the cards given it are not drawn again.
  const shownKey = useRef(key);
  useEffect(() => {
    shownKey.current = key;
  }, [key]);
  return useCallback((downloadId: string) => {
    const shown = shownKey.current;
    pending.current = { id: downloadId, order: shown === '' ? [] : shown.split('\n') };
  }, []);
}
