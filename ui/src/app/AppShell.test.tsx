import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderWithProviders } from '../testing/renderWithProviders';
import { AppShell } from './AppShell';
import { createLogoPlayer } from './splash/logoPlayer';

async function advanceTo(from: { now: number }, ms: number) {
  await act(async () => {
    vi.advanceTimersByTime(ms - from.now);
  });
  from.now = ms;
}

describe('start-up timeline', () => {
  const clock = { now: 0 };
  beforeEach(() => {
    vi.useFakeTimers();
    vi.mocked(createLogoPlayer).mockClear();
    clock.now = 0;
  });

  function onlyPlayer() {
    const players = vi.mocked(createLogoPlayer).mock.results;
    expect(players).toHaveLength(1);
    return players[0].value as { play: ReturnType<typeof vi.fn>; cleanup: ReturnType<typeof vi.fn> };
  }
  afterEach(() => vi.useRealTimers());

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

  it('lets the animation player go once the splash has faded out, not before', async () => {
    renderWithProviders(<AppShell />);
    const player = onlyPlayer();

    await advanceTo(clock, 1250);
    await advanceTo(clock, 2249);
    expect(player.cleanup).not.toHaveBeenCalled();
    await advanceTo(clock, 2250);
    expect(player.cleanup).toHaveBeenCalledTimes(1);
    // The canvas itself stays, hidden with the rest of the splash.
    expect(screen.getByTestId('splash-animation').querySelector('canvas')).toBeInTheDocument();
  });

  it('starts one animation player and resumes it when the pointer enters the animation box', () => {
    renderWithProviders(<AppShell />);
    const player = onlyPlayer();

    fireEvent.pointerEnter(screen.getByTestId('splash-animation'));
    fireEvent.pointerEnter(screen.getByTestId('splash-animation'));
    expect(player.play).toHaveBeenCalledTimes(2);
  });

  it('cancels its timers, the provider its poll and the splash its player, when unmounted early', async () => {
    const { unmount } = renderWithProviders(<AppShell />);
    await advanceTo(clock, 500);
    const player = onlyPlayer();
    unmount();
    expect(vi.getTimerCount()).toBe(0);
    expect(player.cleanup).toHaveBeenCalledTimes(1);
  });
});
