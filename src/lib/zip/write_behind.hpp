#pragma once

#include "common/result.hpp"
#include "lib/zip/entry_output.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

namespace orvane::zip {

// A second thread that puts one decoded piece into its target while the
// decoder fills the next, so a large entry's decoding and writing overlap.
// Owned and driven by one decoding thread; the first failure of a put is kept
// until drain() hands it back.
class WriteBehind {
public:
    WriteBehind();
    ~WriteBehind();

    WriteBehind(WriteBehind const&) = delete;
    WriteBehind& operator=(WriteBehind const&) = delete;

    // Waits until the previous piece is out, then starts putting `piece`,
    // which must stay untouched until the next hand_over() or drain()
    // returns. Fails, without taking `piece`, once an earlier put failed.
    Result<void> hand_over(ByteTarget& target, std::span<std::uint8_t const> piece);
    // Waits until every piece is out; the first failure since the last drain.
    Result<void> drain();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    ByteTarget* m_target { nullptr };
    std::span<std::uint8_t const> m_piece;
    bool m_busy { false };
    bool m_stopping { false };
    Result<void> m_outcome;
    std::thread m_thread;
};

}
