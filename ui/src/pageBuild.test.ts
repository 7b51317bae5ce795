// @vitest-environment node
// Builds the page as the shell's build does and checks what the shell serves:
// the document, hashed asset names, and the style sheet's three groups.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const subsets: Array<[string, string]> = [
  ['cyrillic-ext', 'U+0460-052F, U+1C80-1C8A, U+20B4, U+2DE0-2DFF, U+A640-A69F, U+FE2E-FE2F'],
  ['cyrillic', 'U+0301, U+0400-045F, U+0490-0491, U+04B0-04B1, U+2116'],
  [
    'vietnamese',
    'U+0102-0103, U+0110-0111, U+0128-0129, U+0168-0169, U+01A0-01A1, U+01AF-01B0, U+0300-0301, U+0303-0304, U+0308-0309, U+0323, U+0329, U+1EA0-1EF9, U+20AB',
  ],
  [
    'latin-ext',
    'U+0100-02BA, U+02BD-02C5, U+02C7-02CC, U+02CE-02D7, U+02DD-02FF, U+0304, U+0308, U+0329, U+1D00-1DBF, U+1E00-1E9F, U+1EF2-1EFF, U+2020, U+20A0-20AB, U+20AD-20C0, U+2113, U+2C60-2C7F, U+A720-A7FF',
  ],
  [
    'latin',
    'U+0000-00FF, U+0131, U+0152-0153, U+02BB-02BC, U+02C6, U+02DA, U+02DC, U+0304, U+0308, U+0329, U+2000-206F, U+20AC, U+2122, U+2191, U+2193, U+2212, U+2215, U+FEFF, U+FFFD',
  ],
];

/**
 * Code point pairs, so that a minifier's spelling of the ranges (leading
 * zeros, `?` wildcards) does not matter.
 */
function ranges(text: string): number[][] {
  return text.split(',').map((range) => {
    const body = range.trim().replace(/^U\+/i, '');
    if (body.includes('?')) {
      return [parseInt(body.replace(/\?/g, '0'), 16), parseInt(body.replace(/\?/g, 'F'), 16)];
    }
    const [start, end = start] = body.split('-');
    return [parseInt(start, 16), parseInt(end, 16)];
  });
}

/**
 * The JS files a document loads: its module scripts and everything they
 * import, or with `dynamic: false` only what they import before they run.
 */
function moduleGraph(document: string, { dynamic = true } = {}): Set<string> {
  const files = new Set<string>();
  const pending = [...document.matchAll(/<script\b[^>]*src="\/assets\/([^"]+\.js)"/g)].map((match) => match[1]);
  const imports = dynamic
    ? /(?:from|import)\s*\(?\s*["'`]\.\/([^"'`]+\.js)["'`]/g
    : /(?:from|import)\s*["'`]\.\/([^"'`]+\.js)["'`]/g;
  while (pending.length > 0) {
    const file = pending.pop()!;
    if (files.has(file)) continue;
    files.add(file);
    const code = readFileSync(join(outDir, 'assets', file), 'utf8');
    for (const match of code.matchAll(imports)) pending.push(match[1]);
  }
  return files;
}

let outDir: string;
let html: string;
let css: string;
let assets: string[];

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'orvane-page-build-'));
  await build({ logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  html = readFileSync(join(outDir, 'index.html'), 'utf8');
  assets = readdirSync(join(outDir, 'assets'));
  // The document's own sheet; the splash frame's document has one of its own.
  const sheet = /<link\b[^>]*rel="stylesheet"[^>]*href="\/assets\/([^"]+\.css)"/.exec(html)?.[1];
  css = readFileSync(join(outDir, 'assets', sheet!), 'utf8');
}, 120_000);

afterAll(() => rmSync(outDir, { recursive: true, force: true }));

describe('built page', () => {
  it('is a minimal document: a title for screen readers, one module script, one style sheet, an empty root, no icon', () => {
    expect(html).toMatch(/<html lang="en">/);
    expect(html).toMatch(/<meta charset="UTF-8"/);
    expect(html).toMatch(/<meta name="viewport" content="width=device-width, initial-scale=1.0"/);
    expect([...html.matchAll(/<title>([^<]*)<\/title>/g)].map((match) => match[1])).toEqual(['Orvane Store']);
    expect(html).not.toMatch(/rel="icon"|rel="shortcut icon"/);

    const scripts = [...html.matchAll(/<script\b([^>]*)>/g)].map((match) => match[1]);
    expect(scripts).toHaveLength(1);
    expect(scripts[0]).toMatch(/type="module"/);
    expect(scripts[0]).toMatch(/src="\/assets\/[^"]+\.js"/);
    const sheets = [...html.matchAll(/<link\b[^>]*rel="stylesheet"[^>]*href="([^"]+)"/g)];
    expect(sheets.map((match) => match[1])).toEqual([expect.stringMatching(/^\/assets\/[^"]+\.css$/)]);
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
  });

  it('names every asset with a content hash and keeps the animation at the root under its fixed name', () => {
    for (const name of assets) {
      expect(name).toMatch(/-[A-Za-z0-9_-]{8}\.[a-z0-9]+$/);
    }
    expect(assets.filter((name) => name.endsWith('.wasm'))).toHaveLength(1);
    expect(assets.filter((name) => /^OrvaneLogo-.*\.png$/.test(name))).toHaveLength(1);
    // The drawings at the sizes the page shows the logo at, beside the full image.
    expect(assets.filter((name) => /^OrvaneLogo(256|512)-.*\.png$/.test(name))).toHaveLength(2);
    expect(existsSync(join(outDir, 'Orvane_Logo_Anim_1.0.riv'))).toBe(true);
  });

  it('loads the animation player only in the splash frame\'s own document', () => {
    const frame = readFileSync(join(outDir, 'splash.html'), 'utf8');
    expect(frame).toMatch(/<canvas><\/canvas>/);
    expect([...frame.matchAll(/<script\b[^>]*type="module"/g)]).toHaveLength(1);

    const wasm = assets.find((name) => name.endsWith('.wasm'))!;
    const mentionsPlayer = (files: Set<string>) =>
      [...files].some((file) => readFileSync(join(outDir, 'assets', file), 'utf8').includes(wasm));
    expect(mentionsPlayer(moduleGraph(frame))).toBe(true);
    expect(mentionsPlayer(moduleGraph(html))).toBe(false);
  });

  it('runs none of the page\'s code before the window\'s first frame: the document\'s own script imports it later', () => {
    // The view library names its elements' type in every build of it.
    const hasPage = (files: Set<string>) =>
      [...files].some((file) =>
        readFileSync(join(outDir, 'assets', file), 'utf8').includes('react.transitional.element'),
      );
    expect(hasPage(moduleGraph(html, { dynamic: false }))).toBe(false);
    expect(hasPage(moduleGraph(html))).toBe(true);
  });

  it('orders the style sheet: the toast theme, then the two page rules, then the faces', () => {
    const theme = css.indexOf('color-scheme:dark');
    const layer = css.indexOf('@layer orvane-toast');
    const universal = css.indexOf('*{font-family:Montserrat,sans-serif;font-weight:900}');
    const body = css.indexOf('body{margin:0}');
    const firstFace = css.indexOf('@font-face');
    expect([theme, layer, universal, body, firstFace].every((at) => at >= 0)).toBe(true);
    expect(theme < layer && layer < universal && universal < body && body < firstFace).toBe(true);
    for (const variable of ['#81c784', '#121212', '#1e1e1e']) {
      expect(css.slice(0, layer)).toContain(variable);
    }
    // Nothing of the page's own sits inside the toast layer or after the faces.
    expect(css.slice(css.lastIndexOf('@font-face')).match(/}/g)).toHaveLength(1);
  });

  it('shows the splash backdrop from the style sheet while the root is still empty, among the page rules', () => {
    // The window's first frame then needs no script; once the script has
    // rendered into the root, the rule no longer applies.
    const backdrop = css.indexOf('body:has(>#root:empty){background:#0d0d0d}');
    expect(backdrop).toBeGreaterThan(css.indexOf('body{margin:0}'));
    expect(backdrop).toBeLessThan(css.indexOf('@font-face'));
  });

  it('declares Montserrat 400, 700 and 900 over five subsets, WOFF2 before WOFF, with swap and the exact ranges', () => {
    const faces = [...css.matchAll(/@font-face\{([^}]*)\}/g)].map((match) => match[1]);
    const expected = [400, 700, 900].flatMap((weight) => subsets.map(([subset, range]) => ({ weight, subset, range })));
    expect(faces).toHaveLength(expected.length);

    faces.forEach((face, index) => {
      const { weight, subset, range } = expected[index];
      expect(face).toContain('font-family:Montserrat');
      expect(face).toContain('font-style:normal');
      expect(face).toContain('font-display:swap');
      expect(face).toContain(`font-weight:${weight}`);
      const sources = [...face.matchAll(/url\(([^)]+)\)format\("([^"]+)"\)/g)].map((match) => [match[1], match[2]]);
      expect(sources.map(([, format]) => format)).toEqual(['woff2', 'woff']);
      for (const [url, format] of sources) {
        expect(url).toMatch(new RegExp(`^/assets/montserrat-${subset}-${weight}-normal-[A-Za-z0-9_-]{8}\\.${format}$`));
        expect(existsSync(join(outDir, url))).toBe(true);
      }
      expect(ranges(face.match(/unicode-range:([^;]+)/)![1])).toEqual(ranges(range));
    });
  });
});
