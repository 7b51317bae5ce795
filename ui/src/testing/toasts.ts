/**
 * Every toast shown, as its severity and text. Found by class, not by role:
 * only errors are alerts, the others are status messages like other parts of
 * the page, and an open dialog hides the toasts from the accessibility tree.
 */
export function toasts(): (string | null | undefined)[][] {
  return [...document.querySelectorAll<HTMLElement>('.orvane-toast')].map((toast) => [
    toast.dataset.severity,
    toast.querySelector('.orvane-toast__text')?.textContent,
  ]);
}
