// Pictures of the real app for the README's tour. Every run keeps them in its
// artifacts folder; with ORVANE_E2E_TOUR_DIR set (for example to docs/) they
// are written there as well.
import fs from 'node:fs/promises';
import path from 'node:path';

export async function saveTourScreenshot(name, png) {
  const folders = [];
  if (process.env.ORVANE_E2E_ARTIFACTS) folders.push(path.join(process.env.ORVANE_E2E_ARTIFACTS, 'tour'));
  if (process.env.ORVANE_E2E_TOUR_DIR) folders.push(process.env.ORVANE_E2E_TOUR_DIR);
  for (const folder of folders) {
    await fs.mkdir(folder, { recursive: true });
    await fs.writeFile(path.join(folder, name), png);
  }
}
