/** The card's percentage text: whole percent, halves rounded up ("43%" for 42.5). */
export function percentageText(progress: number): string {
  // Math.round rounds halves towards +Infinity, which is "up" for every progress.
  return `${Math.round(progress)}%`;
}
