import { Toast } from './Toast';
import type { ToastSeverity } from '../../shared/toast/ToastContext';

export interface ToastItem {
  id: number;
  message: string;
  severity: ToastSeverity;
  details?: string;
}

export interface ToastStackProps {
  toasts: ToastItem[];
  onRemoved(id: number): void;
}

export function ToastStack({ toasts, onRemoved }: ToastStackProps) {
  return (
    <div className="orvane-toast-stack">
      {toasts.map((toast) => (
        <Toast
          key={toast.id}
          message={toast.message}
          severity={toast.severity}
          details={toast.details}
          onRemoved={() => onRemoved(toast.id)}
        />
      ))}
    </div>
  );
}
