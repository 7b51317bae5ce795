import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { ToastContext, type ToastService, type ToastSeverity } from '../../shared/toast/ToastContext';
import { ToastStack, type ToastItem } from './ToastStack';
import { notifyDesktop } from '../../native';

/** The notification's title line; the toast's sentence is its body. */
export const notificationTitle = 'Orvane Store';

export interface ToastProviderProps {
  children?: ReactNode;
}

export function ToastProvider({ children }: ToastProviderProps) {
  const [toasts, setToasts] = useState<ToastItem[]>([]);
  const nextId = useRef(1);

  const setToastMessage = useCallback((message: string, severity: ToastSeverity, details?: string) => {
    const id = nextId.current++;
    setToasts((current) => [...current, { id, message, severity, details }]);
    // A download ends with a success or an error toast, perhaps while the user
    // is in another window; the shell passes such news on to the desktop
    // only when the window is not focused.
    if (severity !== 'warn') {
      notifyDesktop(notificationTitle, message).catch((error: unknown) =>
        console.warn('Desktop notification failed:', error),
      );
    }
  }, []);

  const dismiss = useCallback((id: number) => {
    setToasts((current) => current.filter((toast) => toast.id !== id));
  }, []);

  const service = useMemo<ToastService>(() => ({ setToastMessage }), [setToastMessage]);

  // The stack comes first in the document so that the busy backdrop and the
  // splash, which share its stacking index, are painted over it.
  return (
    <ToastContext.Provider value={service}>
      <ToastStack toasts={toasts} onRemoved={dismiss} />
      {children}
    </ToastContext.Provider>
  );
}
