import { act } from '@testing-library/react';
import type { UnfinishedDownloads } from '../native';
import type { OrvaneBridge } from '../native/bridge';

export interface Invocation {
  name: string;
  args: Record<string, unknown>;
  /** Answers the call; the awaiting code runs inside act(). */
  resolve(value?: unknown): Promise<void>;
  reject(message: string): Promise<void>;
  settled: boolean;
}

type Responder = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  /** Every call in the order it was made. */
  readonly invocations: Invocation[];
  /** Calls of one name, in order. */
  calls(name: string): Invocation[];
  /** Calls of one name that no one has answered yet. */
  pending(name: string): Invocation[];
  /** Answers every later call of `name` at once: a value, or a thrown error for a rejection. */
  respond(name: string, responder: Responder | null): void;
  /** Delivers one event to the page's handlers, as the shell would. */
  emit(event: string, payload: unknown): Promise<void>;
  listenerCount(event: string): number;
  uninstall(): void;
}

export interface FakeBridgeOptions {
  /** The text `get_library` answers with; `{}` unless given. */
  libraryText?: string;
  /** What `get_unfinished_downloads` answers with; none and no warnings unless given. */
  unfinished?: UnfinishedDownloads;
}

/**
 * Installs a stand-in for the shell's `window.orvane`. Calls without a
 * responder stay pending until the test answers them.
 */
export function createFakeBridge(options: FakeBridgeOptions = {}): FakeBridge {
  const invocations: Invocation[] = [];
  const responders = new Map<string, Responder>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  responders.set('get_library', () => options.libraryText ?? '{}');
  responders.set('get_unfinished_downloads', () => options.unfinished ?? { downloads: [], warnings: [] });

  const invoke = (name: string, args: object = {}) =>
    new Promise<unknown>((resolvePromise, rejectPromise) => {
      const argRecord = args as Record<string, unknown>;
      const invocation: Invocation = {
        name,
        args: argRecord,
        settled: false,
        async resolve(value: unknown = null) {
          invocation.settled = true;
          await act(async () => resolvePromise(value));
        },
        async reject(message: string) {
          invocation.settled = true;
          await act(async () => rejectPromise(new Error(message)));
        },
      };
      invocations.push(invocation);
      const responder = responders.get(name);
      if (responder) {
        invocation.settled = true;
        try {
          resolvePromise(responder(argRecord));
        } catch (error) {
          rejectPromise(error);
        }
      }
    });

  const bridge: OrvaneBridge = {
    invoke,
    async listen(event, handler) {
      const handlers = listeners.get(event) ?? new Set();
      listeners.set(event, handlers);
      const own = (payload: unknown) => handler(payload);
      handlers.add(own);
      return async () => {
        handlers.delete(own);
      };
    },
  };
  window.orvane = bridge;

  return {
    invocations,
    calls: (name) => invocations.filter((call) => call.name === name),
    pending: (name) => invocations.filter((call) => call.name === name && !call.settled),
    respond(name, responder) {
      if (responder) {
        responders.set(name, responder);
      } else {
        responders.delete(name);
      }
    },
    async emit(event, payload) {
      await act(async () => {
        for (const handler of listeners.get(event) ?? []) {
          handler(payload);
        }
      });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    uninstall() {
      if (window.orvane === bridge) {
        delete window.orvane;
      }
    },
  };
}
