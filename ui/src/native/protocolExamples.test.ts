// The example messages the native side's tests read too: each one must have
// exactly the members, of the kinds, that the page's bridge types declare. A
// member renamed in an example fails here; renamed in the types, the shapes
// below no longer type-check.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type {
  ChangeInstallParams,
  CloseRequestedPayload,
  DamagedFile,
  DeleteParams,
  DoneAddingProductPayload,
  DownloadParams,
  DownloadProgressPayload,
  DownloadTransferPayload,
  InstalledProduct,
  RepairParams,
  UnfinishedDownload,
  UnfinishedDownloads,
  VerifyOutcome,
} from './types';

const examplesFolder = join(__dirname, '..', '..', '..', 'protocol', 'examples');

/** The JSON kind of a member's type; `number|null` for a nullable number. */
type Kind<V> = [V] extends [string]
  ? 'string'
  : [V] extends [number]
    ? 'number'
    : [V] extends [boolean]
      ? 'boolean'
      : [V] extends [number | null]
        ? 'number|null'
        : [V] extends [unknown[]]
          ? 'array'
          : 'object';

/** Every member of T with its kind; an optional member's kind ends in `?`. */
type Shape<T> = {
  [K in keyof Required<T>]: undefined extends T[K]
    ? `${Kind<Exclude<T[K], undefined>>}?`
    : Kind<T[K]>;
};

type Described = Record<string, string>;

function kindOf(value: unknown): string {
  if (value === null) {
    return 'null';
  }
  if (Array.isArray(value)) {
    return 'array';
  }
  return typeof value;
}

/** Checks `value` against `shape`: the same members, each of its kind. */
function mismatches(value: unknown, shape: Described): string[] {
  if (kindOf(value) !== 'object') {
    return [`expected an object, got ${kindOf(value)}`];
  }
  const record = value as Record<string, unknown>;
  const problems: string[] = [];
  for (const [member, described] of Object.entries(shape)) {
    const optional = described.endsWith('?');
    const kinds = described.replace('?', '').split('|');
    if (!(member in record)) {
      if (!optional) {
        problems.push(`missing ${member}`);
      }
      continue;
    }
    if (!kinds.includes(kindOf(record[member]))) {
      problems.push(`${member} is ${kindOf(record[member])}, expected ${described}`);
    }
  }
  for (const member of Object.keys(record)) {
    if (!(member in shape)) {
      problems.push(`unknown member ${member}`);
    }
  }
  return problems;
}

const installedProduct = {
  install_path: 'string',
  product_name: 'string',
  product_key: 'string',
  image_path: 'string',
  tag: 'string',
  size: 'string',
  specs: 'string',
  description: 'string',
  release_date: 'string',
} satisfies Shape<InstalledProduct>;

const events: Record<string, Described> = {
  'download-progress': {
    id: 'string',
    progress: 'number',
    product_name: 'string',
    tag: 'string',
    size: 'string?',
    status: 'number',
    statusMessage: 'string',
  } satisfies Shape<DownloadProgressPayload>,
  'download-transfer': {
    id: 'string',
    received: 'number',
    total: 'number',
    bytesPerSecond: 'number',
    secondsLeft: 'number|null',
    stalledSeconds: 'number',
    attempt: 'number',
    attempts: 'number',
  } satisfies Shape<DownloadTransferPayload>,
  done_adding_product: {
    downloadId: 'string',
    status: 'number',
    message: 'string',
  } satisfies Shape<DoneAddingProductPayload>,
  'close-requested': { running: 'number' } satisfies Shape<CloseRequestedPayload>,
};

const downloadIdArgument = { downloadId: 'string' };
const pathArgument = { path: 'string' };

/** What each command's request and answer must look like. */
interface CommandShape {
  request: (request: unknown) => string[];
  answer: (answer: unknown) => string[];
}

function plain(kind: string) {
  return (value: unknown) => (kindOf(value) === kind ? [] : [`expected ${kind}, got ${kindOf(value)}`]);
}

function withParams(params: Described) {
  return (request: unknown) => {
    const problems = mismatches(request, { params: 'object' });
    return problems.length > 0 ? problems : mismatches((request as { params: unknown }).params, params);
  };
}

function libraryText(answer: unknown): string[] {
  if (typeof answer !== 'string') {
    return [`expected a string, got ${kindOf(answer)}`];
  }
  const library: unknown = JSON.parse(answer);
  if (kindOf(library) !== 'object') {
    return ['the library text is not a JSON object'];
  }
  return Object.values(library as Record<string, unknown>).flatMap((product) => mismatches(product, installedProduct));
}

function unfinishedDownloads(answer: unknown): string[] {
  const shape = { downloads: 'array', warnings: 'array' } satisfies Shape<UnfinishedDownloads>;
  const download = {
    downloadId: 'string',
    productCode: 'string',
    product_name: 'string',
    tag: 'string',
    installDir: 'string',
    received: 'number',
    total: 'number',
  } satisfies Shape<UnfinishedDownload>;
  const problems = mismatches(answer, shape);
  if (problems.length > 0) {
    return problems;
  }
  const listing = answer as { downloads: unknown[]; warnings: unknown[] };
  return [
    ...listing.downloads.flatMap((entry) => mismatches(entry, download)),
    ...listing.warnings.flatMap(plain('string')),
  ];
}

function verifyOutcome(answer: unknown): string[] {
  const shape = { files: 'number', damaged: 'array', message: 'string' } satisfies Shape<VerifyOutcome>;
  const damaged = { path: 'string', problem: 'string' } satisfies Shape<DamagedFile>;
  const problems = mismatches(answer, shape);
  if (problems.length > 0) {
    return problems;
  }
  return (answer as { damaged: unknown[] }).damaged.flatMap((file) => {
    const fileProblems = mismatches(file, damaged);
    const problem = (file as { problem?: unknown }).problem;
    return problem === 'missing' || problem === 'changed' ? fileProblems : [...fileProblems, `problem ${String(problem)}`];
  });
}

const noArguments = (request: unknown) => mismatches(request, {});

const commands: Record<string, CommandShape> = {
  get_library: { request: noArguments, answer: libraryText },
  validate_path: { request: (r) => mismatches(r, pathArgument), answer: plain('boolean') },
  validate_paths: {
    request: (request) => {
      const problems = mismatches(request, { paths: 'array' });
      return problems.length > 0 ? problems : (request as { paths: unknown[] }).paths.flatMap(plain('string'));
    },
    answer: (answer) => {
      const problems = plain('array')(answer);
      return problems.length > 0
        ? problems
        : (answer as unknown[]).flatMap((item) => (item === null ? [] : plain('boolean')(item)));
    },
  },
  read_image_file: { request: (r) => mismatches(r, pathArgument), answer: plain('string') },
  open_folder: { request: (r) => mismatches(r, pathArgument), answer: plain('null') },
  download_product: {
    request: withParams({
      productCode: 'string',
      downloadId: 'string',
      installDir: 'string',
    } satisfies Shape<DownloadParams>),
    answer: plain('null'),
  },
  repair_installation: {
    request: withParams({ productKey: 'string', downloadId: 'string' } satisfies Shape<RepairParams>),
    answer: plain('null'),
  },
  cancel_download: { request: (r) => mismatches(r, downloadIdArgument), answer: plain('null') },
  pause_download: { request: (r) => mismatches(r, downloadIdArgument), answer: plain('null') },
  get_unfinished_downloads: { request: noArguments, answer: unfinishedDownloads },
  running_download_count: { request: noArguments, answer: plain('number') },
  change_install_path: {
    request: withParams({ productKey: 'string', newInstallPath: 'string' } satisfies Shape<ChangeInstallParams>),
    answer: plain('null'),
  },
  delete_installation: {
    request: withParams({
      product_key: 'string',
      installPath: 'string',
      delete_files: 'boolean',
    } satisfies Shape<DeleteParams>),
    answer: (answer) => (answer === null ? [] : plain('string')(answer)),
  },
  verify_installation: { request: (r) => mismatches(r, { productKey: 'string' }), answer: verifyOutcome },
};

const examples = readdirSync(examplesFolder)
  .filter((file) => file.endsWith('.json'))
  .map((file) => ({ file, message: JSON.parse(readFileSync(join(examplesFolder, file), 'utf8')) as Record<string, unknown> }));

describe('the shared example messages', () => {
  it('are there', () => {
    expect(examples.length).toBeGreaterThan(0);
  });

  it.each(examples.filter(({ message }) => 'event' in message))('event $file has the payload the page reads', ({ message }) => {
    const shape = events[message.event as string];
    expect(shape, `no event is called ${String(message.event)}`).toBeDefined();
    expect(mismatches(message.payload, shape)).toEqual([]);
  });

  it.each(examples.filter(({ message }) => 'command' in message))('command $file has the shape the page sends or reads', ({ message }) => {
    const shape = commands[message.command as string];
    expect(shape, `no command is called ${String(message.command)}`).toBeDefined();
    if ('request' in message) {
      expect(shape.request(message.request)).toEqual([]);
    } else {
      expect(shape.answer(message.answer)).toEqual([]);
    }
  });

  it('cover every event and every command the page knows', () => {
    const eventsSeen = new Set(examples.map(({ message }) => message.event));
    const requestsSeen = new Set(examples.filter(({ message }) => 'request' in message).map(({ message }) => message.command));
    const answersSeen = new Set(examples.filter(({ message }) => 'answer' in message).map(({ message }) => message.command));
    expect(Object.keys(events).filter((name) => !eventsSeen.has(name))).toEqual([]);
    expect(Object.keys(commands).filter((name) => !requestsSeen.has(name) || !answersSeen.has(name))).toEqual([]);
  });

  it('tell a renamed member apart', () => {
    const renamed = { ...(examples.find(({ file }) => file === 'event.done_adding_product.installed.json')?.message.payload as object) } as Record<string, unknown>;
    renamed.download_id = renamed.downloadId;
    delete renamed.downloadId;
    expect(mismatches(renamed, events.done_adding_product)).toEqual(['missing downloadId', 'unknown member download_id']);
  });
});
