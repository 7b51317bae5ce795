import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { ToastContext, type ToastService, type ToastSeverity } from './ToastContext';
import { ToastStack, type ToastItem } from './ToastStack';

export interface ToastProviderProps {
  children?: ReactNode;
}

export function ToastProvider({ children }: ToastProviderProps) {
  const [toasts, setToasts] = useState<ToastItem[]>([]);
  const nextId = useRef(1);

  const setToastMessage = useCallback((message: string, severity: ToastSeverity, details?: string) => {
    const id = nextId.current++;
    setToasts((current) => [...current, { id, message, severity, details }]);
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
