#pragma once

// A stand-in for a network mount that has stopped answering, for tests of
// what must not wait for the file system: stat() of any path below the
// stalled folder waits until the folder is released; every other path goes
// to the C library's stat(). Linked into a test program it replaces stat()
// for the whole program; preloaded into the app (LD_PRELOAD, with
// ORVANE_TEST_STALLED_FOLDER naming the folder) it stalls that folder until
// a file named like the folder with ".released" appended exists.

namespace orvane::testing {

// Stalls every path that starts with `folder` (until released).
void stall_folder(char const* folder);
// Lets every waiting and later call through.
void release_stalled_folder();
// Waits until `count` calls have been held up in total.
void wait_for_stalled_calls(int count);

}
