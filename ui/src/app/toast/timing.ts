/** How long a toast stays, counted again from the start whenever the pointer leaves it. */
export const toastLifetimeMs = 3000;
/** Length of the enter and the exit transition. */
export const toastTransitionMs = 300;
