#!/usr/bin/env node
// Writes the logo image, the application icons and the logo animation.
// A file whose content is unchanged is left alone, so a run on a machine with
// another zlib build does not rewrite identical images.

import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { OUTPUTS, REPO_ROOT, sameContent } from "../src/outputs.js";

for (const output of OUTPUTS) {
  const target = join(REPO_ROOT, output.path);
  const fresh = output.build();
  if (existsSync(target) && sameContent(output.kind, readFileSync(target), fresh)) {
    console.log(`unchanged  ${output.path}`);
    continue;
  }
  mkdirSync(dirname(target), { recursive: true });
  writeFileSync(target, fresh);
  console.log(`wrote      ${output.path} (${fresh.length} bytes)`);
}
