#include "shell/bridge/test_operations.hpp"

#include "lib/protocol/argument_decoding.hpp"

#include <thread>

namespace orvane {

void add_test_operations(BridgeDispatcher& dispatcher, EventHub& events)
{
    dispatcher.add_operation("test:emit_events", [&events](nlohmann::json const& args, ReplyFn reply) {
        auto event = string_argument("test:emit_events", args, "event");
        if (!event)
            return reply(event.error());
        auto count = unsigned_argument("test:emit_events", args, "count");
        if (!count)
            return reply(count.error());
        auto const from = args.value("from", std::string("worker"));
        if (from != "worker" && from != "main")
            return reply(invalid_argument("test:emit_events", "from", "expected \"worker\" or \"main\""));
        auto emit_then_reply = [&events, name = *event, total = *count, reply] {
            for (std::uint64_t n = 0; n < total; ++n)
                events.emit(name, { { "n", n } });
            reply(nlohmann::json(nullptr));
        };
        if (from == "main")
            emit_then_reply();
        else
            std::thread(std::move(emit_then_reply)).detach();
    });
}

}
