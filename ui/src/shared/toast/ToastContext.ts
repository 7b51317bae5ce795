import { createContext } from 'react';

export type ToastSeverity = 'success' | 'warn' | 'error';

export interface ToastService {
  /**
   * Shows a toast. `details` is the technical text behind an error, kept out
   * of the sentence and offered under a "Details" disclosure.
   */
  setToastMessage(message: string, severity: ToastSeverity, details?: string): void;
}

export const ToastContext = createContext<ToastService | null>(null);
