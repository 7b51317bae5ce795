import { useCallback, useEffect, useMemo } from 'react';
import {
  cancelDownload,
  downloadProduct,
  getUnfinishedDownloads,
  listen,
  pauseDownload,
  repairInstallation,
  type DoneAddingProductPayload,
  type DownloadProgressPayload,
  type DownloadTransferPayload,
} from '../../native';
import { describeInstallFailure, describeRepairFailure } from '../../shared/failures/installFailure';
import type { ProductSummary } from './downloadEntry';
import type { Downloads } from '../../shared/library/downloadState';
import { createDownloadsStore, type DownloadsStore } from '../../shared/library/downloadsStore';
import { stepDownloads, type DownloadAction, type DownloadEffect, type NoticeSeverity } from './downloadLifecycle';
import { parseUnfinishedDownloads } from './unfinishedDownloads';

export interface DownloadsOptions {
  /** Tells the user something, with technical `details` to show on request; stable across renders. */
  notify(message: string, severity: NoticeSeverity, details?: string): void;
  /** Starts a load of the library; stable across renders. */
  reloadLibrary(): void;
}

export interface DownloadsControl {
  /** Where every download stands, for the views that follow them; stable across renders. */
  store: DownloadsStore;
  /** The latest map, also between renders; stable across renders. */
  current(): Downloads;
  start(code: string, product: ProductSummary, installDir: string): void;
  /** Starts a repair of the installed product `productKey`, with a card of its own. */
  repair(productKey: string, product: ProductSummary): void;
  pause(downloadId: string): void;
  resume(downloadId: string): void;
  cancel(downloadId: string): void;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Runs every download's lifecycle: the steps are `stepDownloads`, this hook
 * only feeds it the user's requests, the events and the answers, and carries
 * out what each step asks for. At mount it shows the downloads left unfinished
 * on disk and tells their warnings.
 */
export function useDownloads({ notify, reloadLibrary }: DownloadsOptions): DownloadsControl {
  // Every step starts from the latest map, not from the one of a render, so
  // concurrent downloads never lose updates.
  const store = useMemo(createDownloadsStore, []);

  const dispatch = useMemo(() => {
    const step = (action: DownloadAction) => {
      const next = stepDownloads(store.downloads(), action);
      store.publish(next.downloads);
      next.effects.forEach(perform);
    };
    // A control's request: its answer, or its failure (told on the console
    // only: the card simply stays as it was), is the next step.
    const ask = (
      what: string,
      request: (id: string) => Promise<void>,
      answered: DownloadAction & { id: string },
      failed: DownloadAction,
    ) => {
      request(answered.id).then(
        () => step(answered),
        (error: unknown) => {
          console.error(`${what} failed:`, error);
          step(failed);
        },
      );
    };
    // A job's call settles when the job has ended; its reply is the next step.
    const awaitReply = (id: string, job: Promise<void>) => {
      job.then(
        () => step({ type: 'replied', id }),
        (error: unknown) => step({ type: 'replied', id, error: errorText(error) }),
      );
    };
    const perform = (effect: DownloadEffect) => {
      switch (effect.kind) {
        case 'notify': {
          if (effect.failedProduct === undefined) {
            return notify(effect.message, effect.severity);
          }
          const describe = effect.failedRepair === true ? describeRepairFailure : describeInstallFailure;
          const failure = describe(effect.failedProduct, effect.message);
          console.error(effect.failedRepair === true ? 'Repair failed:' : 'Installation failed:', effect.message);
          return notify(failure.sentence, effect.severity, failure.details);
        }
        case 'reloadLibrary':
          return reloadLibrary();
        case 'download':
          return awaitReply(effect.id, downloadProduct(effect.params));
        case 'repair':
          return awaitReply(effect.id, repairInstallation(effect.params));
        case 'pause':
          return ask('Pause', pauseDownload, { type: 'pauseReplied', id: effect.id }, { type: 'pauseFailed', id: effect.id });
        case 'cancel':
          return ask('Cancel', cancelDownload, { type: 'cancelReplied', id: effect.id }, { type: 'cancelFailed', id: effect.id });
        case 'readUnfinished':
          // The warnings were told at start; only the params are wanted now.
          getUnfinishedDownloads().then(
            (answer) => step({ type: 'restored', downloads: parseUnfinishedDownloads(answer).downloads, warnings: [] }),
            (error: unknown) => console.error('Reading the unfinished downloads failed:', error),
          );
          return;
      }
    };
    return step;
  }, [store, notify, reloadLibrary]);

  useEffect(() => {
    let unmounted = false;
    const unlisteners: Array<() => Promise<void>> = [];
    const subscribe = <T,>(event: string, handler: (payload: T) => void) => {
      listen<T>(event, handler)
        .then((unlisten) => {
          if (unmounted) {
            unlisten().catch((error: unknown) => console.error(error));
          } else {
            unlisteners.push(unlisten);
          }
        })
        .catch((error: unknown) => console.error(`Listening for ${event} failed:`, error));
    };
    subscribe<DoneAddingProductPayload>('done_adding_product', (payload) => dispatch({ type: 'completed', payload }));
    subscribe<DownloadProgressPayload>('download-progress', (payload) => dispatch({ type: 'progressed', payload }));
    subscribe<DownloadTransferPayload>('download-transfer', (payload) => dispatch({ type: 'transferred', payload }));

    getUnfinishedDownloads().then(
      (answer) => {
        if (!unmounted) {
          dispatch({ type: 'restored', ...parseUnfinishedDownloads(answer) });
        }
      },
      (error: unknown) => console.error('Reading the unfinished downloads failed:', error),
    );

    return () => {
      unmounted = true;
      for (const unlisten of unlisteners) {
        unlisten().catch((error: unknown) => console.error(error));
      }
    };
  }, [dispatch]);

  const start = useCallback(
    (code: string, product: ProductSummary, installDir: string) => {
      const id = crypto.randomUUID();
      dispatch({ type: 'started', id, product, params: { productCode: code, downloadId: id, installDir } });
    },
    [dispatch],
  );
  const repair = useCallback(
    (productKey: string, product: ProductSummary) => {
      const id = crypto.randomUUID();
      dispatch({ type: 'repairStarted', id, product, params: { productKey, downloadId: id } });
    },
    [dispatch],
  );
  const pause = useCallback((id: string) => dispatch({ type: 'pauseRequested', id }), [dispatch]);
  const resume = useCallback((id: string) => dispatch({ type: 'resumeRequested', id }), [dispatch]);
  const cancel = useCallback((id: string) => dispatch({ type: 'cancelRequested', id }), [dispatch]);

  return { store, current: store.downloads, start, repair, pause, resume, cancel };
}
