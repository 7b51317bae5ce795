import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastProvider } from './ToastProvider';
import { useToast, type ToastService } from './useToast';

let service: ToastService;
function Capture() {
  service = useToast();
  return <p>page content</p>;
}

async function advance(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
}

function shown() {
  return screen.queryAllByRole('alert').map((toast) => toast.textContent);
}

describe('toast service', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    render(
      <ToastProvider>
        <Capture />
      </ToastProvider>,
    );
  });
  afterEach(() => vi.useRealTimers());

  it('renders the toasts before the page content', () => {
    act(() => service.setToastMessage('hello', 'success'));
    const toast = screen.getByRole('alert');
    const content = screen.getByText('page content');
    expect(toast.compareDocumentPosition(content) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it.each(['success', 'warn', 'error'] as const)('shows a %s toast with its icon, text and close button', (severity) => {
    act(() => service.setToastMessage('Saved it', severity));
    const toast = screen.getByRole('alert');
    expect(toast).toHaveTextContent('Saved it');
    expect(toast).toHaveClass(`orvane-toast--${severity}`);
    expect(toast.querySelector('svg')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Close' })).toBeInTheDocument();
  });

  it('stacks toasts raised together in call order and times each on its own', async () => {
    act(() => {
      service.setToastMessage('first', 'success');
      service.setToastMessage('second', 'warn');
    });
    expect(shown()).toEqual(['first', 'second']);

    await advance(1000);
    act(() => service.setToastMessage('third', 'error'));
    expect(shown()).toEqual(['first', 'second', 'third']);

    // 3000 ms shown, then a 300 ms exit transition.
    await advance(1999);
    expect(screen.getByText('first').closest('[role=alert]')).not.toHaveClass('orvane-toast--leaving');
    await advance(1);
    expect(screen.getByText('first').closest('[role=alert]')).toHaveClass('orvane-toast--leaving');
    await advance(299);
    expect(shown()).toEqual(['first', 'second', 'third']);
    await advance(1);
    expect(shown()).toEqual(['third']);
    await advance(700);
    await advance(300);
    expect(shown()).toEqual([]);
  });

  it('holds a toast while the pointer is over it and restarts the full countdown when it leaves', async () => {
    act(() => service.setToastMessage('hover me', 'warn'));
    await advance(2900);
    fireEvent.mouseEnter(screen.getByRole('alert'));
    await advance(20_000);
    expect(shown()).toEqual(['hover me']);

    fireEvent.mouseLeave(screen.getByRole('alert'));
    await advance(2999);
    expect(screen.getByRole('alert')).not.toHaveClass('orvane-toast--leaving');
    await advance(1);
    await advance(300);
    expect(shown()).toEqual([]);
  });

  it('closes a toast from its close button after the exit transition', async () => {
    act(() => service.setToastMessage('bye', 'error'));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.getByRole('alert')).toHaveClass('orvane-toast--leaving');
    await advance(300);
    expect(shown()).toEqual([]);
  });
});
