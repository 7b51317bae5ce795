import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderWithProviders } from '../testing/renderWithProviders';
import { AppShell, preloadLayout } from './AppShell';
import type { LogoFrameWindow } from './splash/logoFrame';

async function advanceTo(from: { now: number }, ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms - from.now);
  });
  from.now = ms;
}

describe('start-up timeline', () => {
  const clock = { now: 0 };
  // The page loads the layout's code while the splash plays; here the clock
  // is fake, so the test lets the load finish first.
  beforeAll(() => preloadLayout());
  beforeEach(() => {
    vi.useFakeTimers();
    clock.now = 0;
  });
  afterEach(() => vi.useRealTimers());

  function logoFrame() {
    return screen.getByTestId('splash-animation').querySelector('iframe');
  }

  /** Stands in for the player that the frame's own script starts. */
  function startPlayerInFrame() {
    const player = { play: vi.fn(), cleanup: vi.fn() };
    (logoFrame()!.contentWindow as Window & LogoFrameWindow).logoPlayer = player;
    return player;
  }

  function splashIsHidden() {
    return screen.getByTestId('splash').style.visibility === 'hidden';
  }

  it('shows only the splash first, the layout under it at 1000 ms, and hides the splash after its fade', async () => {
    renderWithProviders(<AppShell />);
    expect(screen.getByTestId('splash')).toBeInTheDocument();
    expect(screen.queryByRole('textbox', { name: 'Product code' })).toBeNull();

    await advanceTo(clock, 999);
    expect(screen.queryByRole('textbox', { name: 'Product code' })).toBeNull();
    await advanceTo(clock, 1000);
    expect(screen.getByRole('textbox', { name: 'Product code' })).toBeInTheDocument();
    expect(screen.getByTestId('splash').style.opacity).not.toBe('0');

    await advanceTo(clock, 1250);
    // Fading: transparent-bound but still covering the layout.
    expect(screen.getByTestId('splash').style.opacity).toBe('0');
    expect(screen.getByTestId('splash').style.transition).toMatch(/opacity 1000ms cubic-bezier\(0.4, 0, 0.2, 1\)/);
    await advanceTo(clock, 2249);
    expect(splashIsHidden()).toBe(false);
    await advanceTo(clock, 2250);
    expect(splashIsHidden()).toBe(true);

    // It stays mounted, invisible, for the life of the page.
    await advanceTo(clock, 60_000);
    expect(screen.getByTestId('splash')).toBeInTheDocument();
    expect(splashIsHidden()).toBe(true);
  });

  it('plays the animation in a frame of the page\'s own document, thrown away once the splash has faded out', async () => {
    renderWithProviders(<AppShell />);
    expect(screen.getAllByTestId('splash-animation')).toHaveLength(1);
    expect(logoFrame()).toHaveAttribute('src', '/splash.html');

    await advanceTo(clock, 1250);
    await advanceTo(clock, 2249);
    expect(logoFrame()).toBeInTheDocument();
    await advanceTo(clock, 2250);
    // The box stays, hidden with the rest of the splash; the frame, and the
    // player's runtime inside it, are gone.
    expect(screen.getByTestId('splash-animation')).toBeInTheDocument();
    expect(logoFrame()).toBeNull();
  });

  it('resumes the frame\'s player whenever the pointer enters the animation box', () => {
    renderWithProviders(<AppShell />);
    // Before the frame's script has started its player, entering does nothing.
    fireEvent.pointerEnter(screen.getByTestId('splash-animation'));
    const player = startPlayerInFrame();

    fireEvent.pointerEnter(screen.getByTestId('splash-animation'));
    fireEvent.pointerEnter(screen.getByTestId('splash-animation'));
    expect(player.play).toHaveBeenCalledTimes(2);
    expect(player.cleanup).not.toHaveBeenCalled();
  });

  it('cancels its timers, the provider its poll and the splash its frame, when unmounted early', async () => {
    const { unmount } = renderWithProviders(<AppShell />);
    await advanceTo(clock, 500);
    expect(logoFrame()).toBeInTheDocument();
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    expect(document.querySelector('iframe')).toBeNull();
  });
});
