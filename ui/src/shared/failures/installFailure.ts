/**
 * What a failed installation tells the user: one plain sentence that names
 * the product, says what went wrong and what to do, and the native side's own
 * technical text kept apart for a "Details" disclosure and the console.
 */
export interface InstallFailure {
  sentence: string;
  details: string;
}

/**
 * The texts the delivery service's refusals already use; they are written for
 * people and are shown as they stand.
 */
const plainAlready = new Set([
  'Download was refused',
  'Download was refused. Please contact the support team.',
  'Something went wrong',
  'Something went wrong, please try again.',
]);

/**
 * Each cause, recognised by the words of the component that failed (the ZIP
 * reader, the HTTP client, the file system, the download record reader), with
 * what the user can do about it. The first match wins, so the more specific
 * causes come first.
 */
const causes: ReadonlyArray<readonly [RegExp, string]> = [
  [/already being installed into this folder/i, 'it is already being installed into this folder. Wait for that download to end.'],
  [/being (repaired in|removed from) this folder/i, 'another task is working in its folder. Wait for it to end.'],
  [/installed before the app kept|no longer holds|now names another product/i, 'the store cannot tell which files belong to it. Install it again.'],
  [/not enough free space|no space left on device|disk quota|disk is full|file too large/i, 'there is not enough free space in the folder. Free some space and try again.'],
  [/the archive address answered|the archive server sent/i, 'the store could not deliver the download right now. Try again later.'],
  [
    /permission denied|read-only file system|operation not permitted|not a directory|no such file or directory/i,
    'the folder cannot be written to. Choose another folder and try again.',
  ],
  [/out of memory|cannot allocate memory|this computer can hold in memory/i, 'there is not enough memory. Close other programs and try again.'],
  [
    /invalid zip archive|crc-32 mismatch|corrupt|invalid (deflate|deflate64|bzip2|lzma|zstandard|huffman|block|length)|compressed data ends too early|damaged|unsupported compression method|distance too far back|decoder makes no progress|more data than its declared size|stored block|code lengths|end-of-block|cannot open entry|split over several files/i,
    'the download was damaged. Try again.',
  ],
  [
    /download record|`download_count`|`file_name`|missing field|duplicate field|invalid type|invalid value|delivery service's answer/i,
    'the store sent an answer this version cannot read. Try again later.',
  ],
  [
    /resolve|connect|timeout|timed out|stalled|receiv|send|ssl|tls|certificate|peer|network|server|http|transfer|chunk|proxy|host/i,
    'the connection to the store was lost. Check the internet connection and try again.',
  ],
];

const unknownCause = 'something unexpected went wrong. Try again.';

function describeFailure(productName: string, technical: string, outcome: string): InstallFailure {
  const details = technical.trim();
  if (plainAlready.has(details)) {
    return { sentence: details, details: '' };
  }
  const cause = causes.find(([pattern]) => pattern.test(details))?.[1] ?? unknownCause;
  const subject = productName.trim() === '' ? 'The product' : productName.trim();
  return { sentence: `${subject} ${outcome}: ${cause}`, details };
}

/** The sentence and details for a product that could not be installed because of `technical`. */
export function describeInstallFailure(productName: string, technical: string): InstallFailure {
  return describeFailure(productName, technical, 'could not be installed');
}

/** The same for a repair of an installed product. */
export function describeRepairFailure(productName: string, technical: string): InstallFailure {
  return describeFailure(productName, technical, 'could not be repaired');
}

/**
 * What a failed "Open" tells the user. The desktop's own text (for instance
 * "No application is registered as handling this file") stays in the details.
 */
export function describeOpenFailure(productName: string, technical: string): InstallFailure {
  const details = technical.trim();
  const subject = productName.trim() === '' ? 'this product' : productName.trim();
  const noApplication = /no application|not registered|not supported|no default/i.test(details);
  const sentence = noApplication
    ? `The folder of ${subject} could not be opened: no application to show folders was found.`
    : `The folder of ${subject} could not be opened.`;
  return { sentence, details };
}
