import type { Library } from '../../shared/library/types';

/**
 * The library map from `get_library`'s text. Throws when the text is not a
 * JSON object, so that the caller keeps the library it already has.
 */
export function parseLibrary(text: string): Library {
  const parsed: unknown = JSON.parse(text);
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) {
    throw new Error('The library is not a JSON object');
  }
  return parsed as Library;
}
