import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeBridge, type FakeBridge } from '../../testing/fakeBridge';
import { ToastProvider } from './ToastProvider';
import { useToast, type ToastService } from '../../shared/toast/useToast';

let service: ToastService;
let bridge: FakeBridge;
function Capture() {
  service = useToast();
  return <p>page content</p>;
}

async function advance(ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms);
  });
}

function toasts() {
  return [...document.querySelectorAll<HTMLElement>('.orvane-toast')];
}

function shown() {
  return toasts().map((toast) => toast.querySelector('.orvane-toast__text')?.textContent);
}

function toast(text: string) {
  const found = toasts().find((element) => element.textContent?.includes(text));
  if (!found) throw new Error(`no toast "${text}"`);
  return found;
}

describe('toast service', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = createFakeBridge();
    render(
      <ToastProvider>
        <Capture />
      </ToastProvider>,
    );
  });
  afterEach(() => vi.useRealTimers());

  it('renders the toasts before the page content', () => {
    act(() => service.setToastMessage('hello', 'success'));
    const content = screen.getByText('page content');
    expect(toast('hello').compareDocumentPosition(content) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it.each([
    ['success', 'status', 'polite'],
    ['warn', 'status', 'polite'],
    ['error', 'alert', 'assertive'],
  ] as const)('shows a %s toast with its icon, text and close button, announced as %s', (severity, role, live) => {
    act(() => service.setToastMessage('Saved it', severity));
    const shownToast = screen.getByRole(role);
    expect(shownToast).toHaveTextContent('Saved it');
    expect(shownToast).toHaveAttribute('aria-live', live);
    expect(shownToast).toHaveClass(`orvane-toast--${severity}`);
    expect(shownToast.querySelector('svg')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Close' })).toBeInTheDocument();
    expect(screen.queryByText('Details')).not.toBeInTheDocument();
  });

  it('offers the technical text under "Details", closed until asked for', async () => {
    vi.useRealTimers();
    act(() => service.setToastMessage('Harbor Drums could not be installed', 'error', 'CRC-32 mismatch'));
    const disclosure = screen.getByText('Details').closest('details');
    expect(disclosure).not.toHaveAttribute('open');
    expect(within(toast('Harbor Drums')).getByText('CRC-32 mismatch')).not.toBeVisible();
    await userEvent.click(screen.getByText('Details'));
    expect(disclosure).toHaveAttribute('open');
    expect(within(toast('Harbor Drums')).getByText('CRC-32 mismatch')).toBeVisible();
  });

  it('keeps an error until it is dismissed, while success and warnings time out', async () => {
    act(() => {
      service.setToastMessage('stays', 'error', 'why');
      service.setToastMessage('goes', 'success');
      service.setToastMessage('goes too', 'warn');
    });
    await advance(3000);
    await advance(300);
    await advance(60_000);
    expect(shown()).toEqual(['stays']);
    fireEvent.mouseEnter(toast('stays'));
    fireEvent.mouseLeave(toast('stays'));
    await advance(3000);
    await advance(300);
    expect(shown()).toEqual(['stays']);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await advance(300);
    expect(shown()).toEqual([]);
  });

  it('stacks toasts raised together in call order and times each on its own', async () => {
    act(() => {
      service.setToastMessage('first', 'success');
      service.setToastMessage('second', 'warn');
    });
    expect(shown()).toEqual(['first', 'second']);

    await advance(1000);
    act(() => service.setToastMessage('third', 'warn'));
    expect(shown()).toEqual(['first', 'second', 'third']);

    // 3000 ms shown, then a 300 ms exit transition.
    await advance(1999);
    expect(toast('first')).not.toHaveClass('orvane-toast--leaving');
    await advance(1);
    expect(toast('first')).toHaveClass('orvane-toast--leaving');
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
    fireEvent.mouseEnter(toast('hover me'));
    await advance(20_000);
    expect(shown()).toEqual(['hover me']);

    fireEvent.mouseLeave(toast('hover me'));
    await advance(2999);
    expect(toast('hover me')).not.toHaveClass('orvane-toast--leaving');
    await advance(1);
    await advance(300);
    expect(shown()).toEqual([]);
  });

  it('closes a toast from its close button after the exit transition', async () => {
    act(() => service.setToastMessage('bye', 'error'));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(toast('bye')).toHaveClass('orvane-toast--leaving');
    await advance(300);
    expect(shown()).toEqual([]);
  });

  it('passes successes and errors on to the desktop, which shows them only when the window is not focused', () => {
    act(() => {
      service.setToastMessage('Downloaded Harbor Drums', 'success');
      service.setToastMessage('Cancelled Slow Tides', 'warn');
      service.setToastMessage('Harbor Drums could not be installed: the download was damaged. Try again.', 'error', 'CRC-32 mismatch');
    });
    expect(bridge.calls('notification:notify').map((call) => call.args)).toEqual([
      { title: 'Orvane Store', body: 'Downloaded Harbor Drums' },
      { title: 'Orvane Store', body: 'Harbor Drums could not be installed: the download was damaged. Try again.' },
    ]);
  });
});
