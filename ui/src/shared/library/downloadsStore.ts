import type { Downloads } from './downloadState';

/**
 * The downloads as they stand, held outside the component tree: a step of a
 * download, a few a second, redraws only the views that subscribed to what it
 * changed, where a context's new value would walk the whole page's tree to
 * find them.
 */
export interface DownloadsStore {
  /** Calls `listener` after every change; answers the call that stops it. */
  subscribe(listener: () => void): () => void;
  /** Every download as it stands: the same map until the next change. */
  downloads(): Downloads;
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
  let downloads: Downloads = {};
  let ids = noIds;
  const listeners = new Set<() => void>();
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    downloads: () => downloads,
    ids: () => ids,
    publish(next) {
      if (next === downloads) return;
      downloads = next;
      const nextIds = Object.keys(next);
      if (!sameIds(ids, nextIds)) ids = nextIds;
      for (const listener of Array.from(listeners)) listener();
    },
  };
}
