import { createContext } from 'react';

export type ToastSeverity = 'success' | 'warn' | 'error';

export interface ToastService {
  setToastMessage(message: string, severity: ToastSeverity): void;
}

export const ToastContext = createContext<ToastService | null>(null);
