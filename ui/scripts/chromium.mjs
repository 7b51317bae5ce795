// Debian's Chromium, headless and quiet: no sandbox (the scripts run as root
// in CI), no GPU, and none of the browser's own background traffic.
import { chromium } from 'playwright-core';

export function launchHeadlessChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}
