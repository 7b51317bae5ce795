import { useEffect, useRef, useState } from 'react';
import type { ToastSeverity } from '../../shared/toast/ToastContext';
import { CloseGlyph, SeverityIcon } from './ToastIcons';
import { toastLifetimeMs, toastTransitionMs } from './timing';

export interface ToastProps {
  message: string;
  severity: ToastSeverity;
  /** The technical text behind an error, shown only when asked for. */
  details?: string;
  /** Called once the exit transition has finished. */
  onRemoved(): void;
}

export function Toast({ message, severity, details, onRemoved }: ToastProps) {
  const [hovered, setHovered] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const onRemovedRef = useRef(onRemoved);

  useEffect(() => {
    onRemovedRef.current = onRemoved;
  }, [onRemoved]);

  // An error stays until it is dismissed: it may need reading twice, or its
  // details copying. Other toasts count down only while the pointer is away;
  // every departure of the pointer starts a full countdown again.
  const sticky = severity === 'error';
  useEffect(() => {
    if (sticky || hovered || leaving) {
      return;
    }
    const timer = setTimeout(() => setLeaving(true), toastLifetimeMs);
    return () => clearTimeout(timer);
  }, [sticky, hovered, leaving]);

  useEffect(() => {
    if (!leaving) {
      return;
    }
    const timer = setTimeout(() => onRemovedRef.current(), toastTransitionMs);
    return () => clearTimeout(timer);
  }, [leaving]);

  const classes = ['orvane-toast', `orvane-toast--${severity}`];
  if (leaving) {
    classes.push('orvane-toast--leaving');
  }

  return (
    <div
      // Errors interrupt; news of success and warnings waits its turn.
      role={severity === 'error' ? 'alert' : 'status'}
      aria-live={severity === 'error' ? 'assertive' : 'polite'}
      data-severity={severity}
      className={classes.join(' ')}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <span className="orvane-toast__icon">
        <SeverityIcon severity={severity} />
      </span>
      <div className="orvane-toast__body">
        <div className="orvane-toast__text">{message}</div>
        {details ? (
          <details className="orvane-toast__details">
            <summary>Details</summary>
            <pre>{details}</pre>
          </details>
        ) : null}
      </div>
      <button
        type="button"
        className="orvane-toast__close"
        aria-label="Close"
        onClick={() => setLeaving(true)}
      >
        <CloseGlyph />
      </button>
    </div>
  );
}
