import { useCallback, useRef, useState } from 'react';

export interface DialogOpening {
  /** Whether the dialog is shown; it stays on screen while it fades out. */
  open: boolean;
  show(): void;
  hide(): void;
  /**
   * Wraps a handler of the dialog so that it acts only while the dialog is
   * open. Hiding the dialog spends its handlers at once, before the next
   * event arrives, so a second click on a fading dialog does nothing.
   */
  whileOpen<Args extends unknown[]>(handler: (...args: Args) => void): (...args: Args) => void;
}

export function useDialogOpening(): DialogOpening {
  const [open, setOpen] = useState(false);
  // The state reaches handlers only with the next render; this is read at
  // once.
  const openNow = useRef(false);
  const show = useCallback(() => {
    openNow.current = true;
    setOpen(true);
  }, []);
  const hide = useCallback(() => {
    openNow.current = false;
    setOpen(false);
  }, []);
  const whileOpen = useCallback(
    <Args extends unknown[]>(handler: (...args: Args) => void) =>
      (...args: Args) => {
        if (openNow.current) handler(...args);
      },
    [],
  );
  return { open, show, hide, whileOpen };
}
