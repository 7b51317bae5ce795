/**
 * Starts the page over: splash, a fresh library and no selection. Kept in
 * its own module because the test environment cannot reload a document.
 */
export function reloadPage(): void {
  window.location.reload();
}
