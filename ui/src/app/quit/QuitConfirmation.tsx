import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import { useEffect, useState } from 'react';
import { ConfirmAbortButtons } from '../../shared/dialog/ConfirmAbortButtons';
import { dialogLook } from '../../shared/dialog/dialogLook';
import { listen, quitApp, type CloseRequestedPayload } from '../../native';
import { useDialogOpening } from '../../shared/dialog/useDialogOpening';

export type QuitConfirmationProps = Record<string, never>;

/** The question, with the number the shell counted. */
export function quitQuestion(running: number): string {
  return running === 1
    ? '1 download is running. Quit and resume it next time?'
    : `${running} downloads are running. Quit and resume them next time?`;
}

/** The shell's count; one when its payload makes no sense, since it asks only while something runs. */
function runningCount(payload: unknown): number {
  const running = (payload as Partial<CloseRequestedPayload> | null)?.running;
  return Number.isInteger(running) && (running as number) > 0 ? (running as number) : 1;
}

/**
 * Asks before the window closes while downloads run: the shell keeps the
 * window and sends `close-requested`; "Quit" ends the app, and the native
 * side keeps the running downloads as paused ones for the next start.
 */
export function QuitConfirmation() {
  const dialog = useDialogOpening();
  const [running, setRunning] = useState(1);
  const { show, hide, whileOpen } = dialog;

  useEffect(() => {
    let unmounted = false;
    let unlisten: (() => Promise<void>) | undefined;
    listen<unknown>('close-requested', (payload) => {
      setRunning(runningCount(payload));
      show();
    })
      .then((stop) => {
        if (unmounted) {
          stop().catch((error: unknown) => console.error(error));
        } else {
          unlisten = stop;
        }
      })
      .catch((error: unknown) => console.error('Listening for close-requested failed:', error));
    return () => {
      unmounted = true;
      unlisten?.().catch((error: unknown) => console.error(error));
    };
  }, [show]);

  const quit = whileOpen(() => {
    hide();
    quitApp().catch((error: unknown) => console.error('Quitting failed:', error));
  });
  const keep = whileOpen(hide);

  return (
    <Dialog {...dialogLook} open={dialog.open} onClose={keep} aria-labelledby="quit-dialog-title">
      <DialogTitle id="quit-dialog-title">{quitQuestion(running)}</DialogTitle>
      <DialogContent>
        <ConfirmAbortButtons confirmLabel="Quit" abortLabel="Keep downloading" onConfirm={quit} onAbort={keep} />
      </DialogContent>
    </Dialog>
  );
}
