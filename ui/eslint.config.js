// The page's lint: the module boundaries, the rules of hooks and the
// TypeScript rules that find faults. Layout and spacing are left to the
// editor; nothing here is about style.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import js from '@eslint/js';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

const features = readdirSync(join(import.meta.dirname, 'src', 'features'), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);

/**
 * Who may import whom. The app composes the features; a feature sees only the
 * shared modules, the bridge and the assets; the shared modules and the
 * bridge see nothing above them. Tests may also use the helpers in testing/.
 */
const boundaries = [
  ...features.map((feature) => ({
    target: `./src/features/${feature}`,
    from: './src/features',
    except: [`./${feature}`],
    message: 'A feature does not import another feature; move what both need to src/shared.',
  })),
  {
    target: './src/features',
    from: './src/app',
    message: 'A feature does not import the app layer; move what it needs to src/shared.',
  },
  {
    target: ['./src/shared', './src/native'],
    from: ['./src/app', './src/features'],
    message: 'Shared modules and the bridge stand below the app and the features.',
  },
];

const testHelpers = {
  target: './src',
  from: './src/testing',
  message: 'Only tests use the test helpers.',
};

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'scripts/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'import-x': importX, 'react-hooks': reactHooks },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.d.ts', '.js'] })],
    },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      'import-x/no-restricted-paths': ['error', { zones: [...boundaries, testHelpers] }],
      'import-x/no-cycle': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/**/*.test.{ts,tsx}', 'src/testing/**'],
    rules: {
      'import-x/no-restricted-paths': ['error', { zones: boundaries }],
    },
  },
);
