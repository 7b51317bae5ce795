import { describe, expect, it } from 'vitest';
import { describeInstallFailure, describeOpenFailure, describeRepairFailure } from './installFailure';

const damaged = 'the download was damaged. Try again.';
const connection = 'the connection to the store was lost. Check the internet connection and try again.';
const unreadable = 'the store sent an answer this version cannot read. Try again later.';
const noSpace = 'there is not enough free space in the folder. Free some space and try again.';
const notWritable = 'the folder cannot be written to. Choose another folder and try again.';
const noMemory = 'there is not enough memory. Close other programs and try again.';
const unavailable = 'the store could not deliver the download right now. Try again later.';
const busy = 'it is already being installed into this folder. Wait for that download to end.';

describe('a failed installation in plain words', () => {
  // Texts the native side really sends, each with the cause it must read as.
  it.each([
    ['invalid Zip archive: end of central directory not found', damaged],
    ['CRC-32 mismatch in entry "Audio/Kick.wav"', damaged],
    ['invalid Deflate data (invalid block type) in entry "a.wav"', damaged],
    ['unsupported compression method 99 of entry "x"', damaged],
    ['compressed data ends too early', damaged],
    ['invalid value for `download_count`: -1 is not an unsigned 32-bit integer', unreadable],
    ['missing field `file_name`', unreadable],
    ["The delivery service's answer is larger than 1.00 MB", unreadable],
    ["Couldn't connect to server", connection],
    ["Couldn't resolve host name", connection],
    ['Timeout was reached', connection],
    ['Failure when receiving data from the peer', connection],
    ['Download stalled: no data arrived for 60 s', connection],
    ['the server did not continue the download', connection],
    ['not enough free space: unpacking needs 120 more bytes', noSpace],
    ['No space left on device', noSpace],
    ['not enough free space: downloading and unpacking need 9 bytes, the install folder\'s file system has 1 bytes free', noSpace],
    ['Could not save the download: the disk is full', noSpace],
    ['Could not save the download: File too large', noSpace],
    ['The archive address answered 404 Not Found', unavailable],
    ['The archive server sent more than it announced', unavailable],
    ['The archive server sent a part of the archive that was not asked for', unavailable],
    ['Harbor Drums is already being installed into this folder', busy],
    ['Permission denied', notWritable],
    ['Read-only file system', notWritable],
    ['Out of memory', noMemory],
    ['The archive is larger than the 2.00 GB this computer can hold in memory', noMemory],
    ['', 'something unexpected went wrong. Try again.'],
    ['a text nobody planned for', 'something unexpected went wrong. Try again.'],
  ])('"%s" reads as: %s', (technical, cause) => {
    expect(describeInstallFailure('Harbor Drums', technical)).toEqual({
      sentence: `Harbor Drums could not be installed: ${cause}`,
      details: technical,
    });
  });

  it('names "The product" when the card had no name', () => {
    expect(describeInstallFailure('  ', 'CRC-32 mismatch').sentence).toBe(
      `The product could not be installed: ${damaged}`,
    );
  });

  it.each([
    'Download was refused',
    'Download was refused. Please contact the support team.',
    'Something went wrong',
    'Something went wrong, please try again.',
  ])('keeps the refusal text "%s" as it stands, without details', (text) => {
    expect(describeInstallFailure('Harbor Drums', text)).toEqual({ sentence: text, details: '' });
  });

  it('keeps a hostile text out of the sentence and whole in the details', () => {
    const hostile = '<img src=x onerror=alert(1)> Permission denied\u0000'.repeat(50);
    const failure = describeInstallFailure('Harbor Drums', hostile);
    expect(failure.sentence).toBe(`Harbor Drums could not be installed: ${notWritable}`);
    expect(failure.details).toBe(hostile.trim());
  });
});

describe('a failed repair in plain words', () => {
  const anotherTask = 'another task is working in its folder. Wait for it to end.';
  const reinstall = 'the store cannot tell which files belong to it. Install it again.';
  it.each([
    ['Harbor Drums is being repaired in this folder', anotherTask],
    ['Harbor Drums is being removed from this folder', anotherTask],
    ['Harbor Drums is already being installed into this folder', busy],
    ['Harbor Drums was installed before the app kept its product code: install it again to repair it', reinstall],
    ['The archive no longer holds Samples/Kick.wav', reinstall],
    ['The product code of Harbor Drums now names another product', reinstall],
    ['The archive server sent a part of the archive that was not asked for', unavailable],
    ['CRC-32 mismatch in entry "Harbor_Drums/Samples/Kick.wav"', damaged],
    ['Could not write Samples/Kick.wav: Permission denied', notWritable],
  ])('"%s" reads as: %s', (technical, cause) => {
    expect(describeRepairFailure('Harbor Drums', technical)).toEqual({
      sentence: `Harbor Drums could not be repaired: ${cause}`,
      details: technical,
    });
  });
});

describe('a folder that could not be opened, in plain words', () => {
  it.each([
    ['No application is registered as handling this file', 'The folder of Harbor Drums could not be opened: no application to show folders was found.'],
    ['Operation not supported', 'The folder of Harbor Drums could not be opened: no application to show folders was found.'],
    ['Failed to execute child process “nautilus”', 'The folder of Harbor Drums could not be opened.'],
  ])('"%s" reads as: %s', (technical, sentence) => {
    expect(describeOpenFailure('Harbor Drums', technical)).toEqual({ sentence, details: technical });
  });
});
