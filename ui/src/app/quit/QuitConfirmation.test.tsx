import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { createFakeBridge } from '../../testing/fakeBridge';
import { renderWithProviders } from '../../testing/renderWithProviders';
import { QuitConfirmation, quitQuestion } from './QuitConfirmation';

async function renderListening() {
  const bridge = createFakeBridge();
  bridge.respond('app:quit', () => null);
  renderWithProviders(<QuitConfirmation />, { bridge });
  await act(async () => {});
  expect(bridge.listenerCount('close-requested')).toBe(1);
  return bridge;
}

describe('quit question', () => {
  it.each([
    [1, '1 download is running. Quit and resume it next time?'],
    [2, '2 downloads are running. Quit and resume them next time?'],
    [12, '12 downloads are running. Quit and resume them next time?'],
  ])('for %d running reads "%s"', (running, text) => {
    expect(quitQuestion(running)).toBe(text);
  });

  it('is asked only when the shell says the window was closed, and keeping the downloads quits nothing', async () => {
    const bridge = await renderListening();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();

    await bridge.emit('close-requested', { running: 2 });
    const dialog = screen.getByRole('dialog', { name: '2 downloads are running. Quit and resume them next time?' });
    await userEvent.click(screen.getByRole('button', { name: 'Keep downloading' }));
    await waitFor(() => expect(dialog).not.toBeInTheDocument());
    expect(bridge.calls('app:quit')).toEqual([]);

    // Escape keeps them too.
    await bridge.emit('close-requested', { running: 1 });
    screen.getByRole('dialog', { name: '1 download is running. Quit and resume it next time?' });
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(bridge.calls('app:quit')).toEqual([]);
  });

  it('quits through the shell once, however often "Quit" is clicked', async () => {
    const bridge = await renderListening();
    await bridge.emit('close-requested', { running: 3 });
    const quit = screen.getByRole('button', { name: 'Quit' });
    await userEvent.click(quit);
    await userEvent.click(quit);
    expect(bridge.calls('app:quit').map((call) => call.args)).toEqual([{}]);
  });

  it.each([null, {}, { running: 0 }, { running: -2 }, { running: 1.5 }, { running: '2' }])(
    'still asks, about one download, for the payload %j',
    async (payload) => {
      const bridge = await renderListening();
      await bridge.emit('close-requested', payload);
      expect(screen.getByRole('dialog', { name: quitQuestion(1) })).toBeInTheDocument();
    },
  );

  it('stops listening when it goes', async () => {
    const bridge = createFakeBridge();
    const { unmount } = renderWithProviders(<QuitConfirmation />, { bridge });
    await act(async () => {});
    unmount();
    await act(async () => {});
    expect(bridge.listenerCount('close-requested')).toBe(0);
  });
});
