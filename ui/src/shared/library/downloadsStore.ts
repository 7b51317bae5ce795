import type { DownloadEntry, Downloads } from './downloadState';
import type { DownloadsState } from './types';

/**
 * The downloads as they stand, held outside the component tree: a step of a
 * download, a few a second, redraws only the views that subscribed to what it
 * changed, where a context's new value would walk the whole page's tree to
 * find them.
 */
export interface DownloadsStore {
  /** Calls `listener` after every change; answers the call that stops it. */
  subscribe(listener: () => void): () => void;
  /** The latest state: the same object until the next change. */
  state(): DownloadsState;
  /** The downloads' ids in the order they started: the same list until one starts or goes. */
  ids(): string[];
}

export interface PublishingDownloadsStore extends DownloadsStore {
  publish(downloads: Downloads): void;
}

const noIds: string[] = [];

function sameIds(ids: string[], next: string[]): boolean {
  return ids.length === next.length && ids.every((id, index) => id === next[index]);
}

export function createDownloadsStore(): PublishingDownloadsStore {
  let state: DownloadsState = { downloading: {}, downloads: {} };
  let ids = noIds;
  const listeners = new Set<() => void>();
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    state: () => state,
    ids: () => ids,
    publish(downloads) {
      if (downloads === state.downloads) return;
      // The cards' entries keep their identity from step to step; only the map is new.
      const downloading: Record<string, DownloadEntry> = {};
      for (const [id, download] of Object.entries(downloads)) downloading[id] = download.entry;
      state = { downloading, downloads };
      const nextIds = Object.keys(downloads);
      if (!sameIds(ids, nextIds)) ids = nextIds;
      for (const listener of Array.from(listeners)) listener();
    },
  };
}
