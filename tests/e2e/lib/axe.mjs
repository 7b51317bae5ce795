// Runs axe-core inside the real page through WebDriver. The page's content
// policy does not stop scripts the driver injects, so the library is loaded
// from this suite's own node_modules, never from the network.
import { createRequire } from 'node:module';
import fs from 'node:fs/promises';

const require = createRequire(import.meta.url);
let axeSource;

// The impacts that fail a check; moderate and minor findings are reported.
export const FAILING_IMPACTS = ['serious', 'critical'];

// axe's findings for the page as it is now: { failing, other }, each a list
// of { id, impact, help, nodes: [{ html, why }] } (the first five nodes).
export async function axeFindings(app) {
  axeSource ??= await fs.readFile(require.resolve('axe-core/axe.min.js'), 'utf8');
  const loaded = await app.client.executeScript('return typeof window.axe === "object";', []);
  if (!loaded) await app.client.executeScript(`${axeSource}\nreturn true;`, []);
  const violations = await app.evaluate(`
    // Colours are judged at rest: a dialog or toast still fading in shows
    // blended colours no one reads. Endless animations (a spinner) never end.
    const settling = () => document.getAnimations().filter((animation) =>
      animation.playState === 'running' && animation.effect?.getComputedTiming().endTime !== Infinity);
    for (let frames = 0; settling().length > 0 && frames < 600; frames++) {
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    const results = await window.axe.run(document, {
      resultTypes: ['violations'],
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
    });
    return results.violations.map((rule) => ({
      id: rule.id,
      impact: rule.impact,
      help: rule.help,
      nodes: rule.nodes.slice(0, 5).map((node) => ({
        html: node.html.slice(0, 160),
        why: (node.any[0] ?? node.all[0] ?? node.none[0])?.message ?? '',
      })),
    }));`);
  return {
    failing: violations.filter((rule) => FAILING_IMPACTS.includes(rule.impact)),
    other: violations.filter((rule) => !FAILING_IMPACTS.includes(rule.impact)),
  };
}
