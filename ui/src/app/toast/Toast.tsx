import { useEffect, useRef, useState } from 'react';
import type { ToastSeverity } from './ToastContext';
import { CloseGlyph, SeverityIcon } from './ToastIcons';
import { toastLifetimeMs, toastTransitionMs } from './timing';

export interface ToastProps {
  message: string;
  severity: ToastSeverity;
  /** Called once the exit transition has finished. */
  onRemoved(): void;
}

export function Toast({ message, severity, onRemoved }: ToastProps) {
  const [hovered, setHovered] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const onRemovedRef = useRef(onRemoved);

  useEffect(() => {
    onRemovedRef.current = onRemoved;
  }, [onRemoved]);

  // The countdown runs only while the pointer is away; every departure of the
  // pointer starts a full countdown again.
  useEffect(() => {
    if (hovered || leaving) {
      return;
    }
    const timer = setTimeout(() => setLeaving(true), toastLifetimeMs);
    return () => clearTimeout(timer);
  }, [hovered, leaving]);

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
      role="alert"
      data-severity={severity}
      className={classes.join(' ')}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <span className="orvane-toast__icon">
        <SeverityIcon severity={severity} />
      </span>
      <div className="orvane-toast__text">{message}</div>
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
