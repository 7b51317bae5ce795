import { describe, expect, it } from 'vitest';
import { parseUnfinishedDownloads } from './unfinishedDownloads';

const good = {
  downloadId: 'a1',
  productCode: 'HARBOR-DRUMS',
  product_name: 'Harbor Drums',
  tag: 'sdk',
  installDir: '/kits',
  received: 10,
  total: 100,
};

describe('the answer of get_unfinished_downloads', () => {
  it('keeps every well-formed download in order, and the warnings', () => {
    const second = { ...good, downloadId: 'b2', total: 0 };
    expect(parseUnfinishedDownloads({ downloads: [good, second], warnings: ['Dropped one'] })).toEqual({
      downloads: [good, second],
      warnings: ['Dropped one'],
    });
  });

  it.each<[string, unknown]>([
    ['null', null],
    ['a text', 'downloads'],
    ['an array', [good]],
    ['downloads that are no array', { downloads: { a1: good }, warnings: 'x' }],
  ])('reads %s as nothing at all', (_, answer) => {
    expect(parseUnfinishedDownloads(answer)).toEqual({ downloads: [], warnings: [] });
  });

  // Each of these cannot be shown or resumed: left out, the others kept.
  it.each<[string, Record<string, unknown>]>([
    ['no id', { downloadId: undefined }],
    ['an empty id', { downloadId: '' }],
    ['a numeric id', { downloadId: 7 }],
    ['no product code', { productCode: null }],
    ['a name that is no text', { product_name: ['x'] }],
    ['no tag', { tag: undefined }],
    ['no install folder', { installDir: 3 }],
    ['a negative byte count', { received: -1 }],
    ['a text for the total', { total: '100' }],
    ['an infinite total', { total: Infinity }],
  ])('leaves out a download with %s', (_, fields) => {
    const bad = { ...good, downloadId: 'bad', ...fields };
    const answer = parseUnfinishedDownloads({ downloads: [bad, good, null, 'x'], warnings: [] });
    expect(answer.downloads).toEqual([good]);
  });

  it('keeps only warnings that are texts with something to say', () => {
    expect(parseUnfinishedDownloads({ downloads: [], warnings: ['One', '', 3, null, 'Two'] }).warnings).toEqual([
      'One',
      'Two',
    ]);
  });
});
