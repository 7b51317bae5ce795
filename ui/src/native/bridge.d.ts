/** The object the shell injects into the page before any script of ours runs. */
export interface OrvaneBridge {
  invoke(name: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>;
}

declare global {
  interface Window {
    orvane?: OrvaneBridge;
  }
}
