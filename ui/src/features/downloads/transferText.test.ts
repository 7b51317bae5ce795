import { describe, expect, it } from 'vitest';
import type { DownloadTransferPayload } from '../../native';
import { byteText, speedText, timeLeftText, transferText } from './transferText';

const MiB = 2 ** 20;
const GiB = 2 ** 30;

function transfer(fields: Partial<DownloadTransferPayload>): DownloadTransferPayload {
  return {
    id: 'd',
    received: 312 * MiB,
    total: Math.ceil(1.06 * GiB),
    bytesPerSecond: 41 * MiB,
    secondsLeft: 18,
    stalledSeconds: 0,
    attempt: 1,
    attempts: 5,
    ...fields,
  };
}

describe('transfer line pieces', () => {
  it.each([
    [0, '0 KB'],
    [1023, '0 KB'],
    [300 * 1024 + 1023, '300 KB'],
    [MiB - 1, '1023 KB'],
    [MiB, '1 MB'],
    [312 * MiB + MiB / 2, '312 MB'],
    [GiB - 1, '1023 MB'],
    [GiB, '1.00 GB'],
    [1.06 * GiB, '1.06 GB'],
    // Cut, not rounded: 1.999 GB is not yet 2.00 GB.
    [2 * GiB - 1, '1.99 GB'],
    [100 * GiB, '100.00 GB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(byteText(bytes)).toBe(text);
  });

  it.each([
    [0, '0 KB/s'],
    [512, '1 KB/s'],
    [300 * 1024, '300 KB/s'],
    // Just under 1 MB/s would round to "1024 KB/s": it is 1 MB/s.
    [MiB - 100, '1 MB/s'],
    [41 * MiB, '41 MB/s'],
    [41.6 * MiB, '42 MB/s'],
  ])('%d bytes per second read %s', (speed, text) => {
    expect(speedText(speed)).toBe(text);
  });

  it.each([
    [0, '0 s left'],
    [0.2, '1 s left'],
    [18, '18 s left'],
    [59, '59 s left'],
    [59.5, '1 min left'],
    [89, '1 min left'],
    [90, '2 min left'],
    [3569, '59 min left'],
    [3599, '1 h 0 min left'],
    [2 * 3600 + 5 * 60, '2 h 5 min left'],
  ])('%d seconds read %s', (seconds, text) => {
    expect(timeLeftText(seconds)).toBe(text);
  });
});

describe('transfer line', () => {
  it.each<[string, Partial<DownloadTransferPayload>, string]>([
    ['a download under way', {}, '312 MB of 1.06 GB · 41 MB/s · 18 s left'],
    ['no announced length', { total: 0, secondsLeft: null }, '312 MB · 41 MB/s'],
    ['no time left although the total is known', { secondsLeft: null, bytesPerSecond: 0 }, '312 MB of 1.06 GB · 0 KB/s'],
    ['a gap under the stall notice', { stalledSeconds: 4 }, '312 MB of 1.06 GB · 41 MB/s · 18 s left'],
    ['a stall', { stalledSeconds: 20 }, '312 MB of 1.06 GB · No data for 20 s, waiting...'],
    ['a stall without a total', { total: 0, stalledSeconds: 5 }, '312 MB · No data for 5 s, waiting...'],
    ['a retry', { attempt: 2 }, '312 MB of 1.06 GB · 41 MB/s · 18 s left · attempt 2 of 5'],
    ['a stalled retry', { attempt: 3, stalledSeconds: 7 }, '312 MB of 1.06 GB · No data for 7 s, waiting... · attempt 3 of 5'],
    ['the last attempt', { attempt: 5, received: 2 * MiB, total: 3 * MiB, bytesPerSecond: 200 * 1024, secondsLeft: 5 }, '2 MB of 3 MB · 200 KB/s · 5 s left · attempt 5 of 5'],
  ])('%s', (_, fields, text) => {
    expect(transferText(transfer(fields))).toBe(text);
  });

  // The payload comes from outside the page: every member may be anything.
  it.each<[string, Record<string, unknown>, string | undefined]>([
    ['no received count', { received: undefined }, undefined],
    ['a negative received count', { received: -1 }, undefined],
    ['a text for the received count', { received: '312' }, undefined],
    ['an infinite total', { total: Infinity }, '312 MB · 41 MB/s'],
    ['a negative total', { total: -5 }, '312 MB · 41 MB/s'],
    ['a speed that is not a number', { bytesPerSecond: NaN }, '312 MB of 1.06 GB · 0 KB/s · 18 s left'],
    ['a negative time left', { secondsLeft: -3 }, '312 MB of 1.06 GB · 41 MB/s'],
    ['a stall that is not a number', { stalledSeconds: 'long' }, '312 MB of 1.06 GB · 41 MB/s · 18 s left'],
    ['an attempt past the most attempts', { attempt: 7, attempts: 5 }, '312 MB of 1.06 GB · 41 MB/s · 18 s left'],
    ['a fractional attempt', { attempt: 2.5 }, '312 MB of 1.06 GB · 41 MB/s · 18 s left'],
  ])('%s', (_, fields, text) => {
    expect(transferText(transfer(fields as Partial<DownloadTransferPayload>))).toBe(text);
  });
});
