#include "shell/bridge/test_operations.hpp"

#include <thread>

namespace orvane {

void add_test_operations(BridgeDispatcher& dispatcher, EventHub& events)
{
    dispatcher.add_operation("test:emit_events", [&events](nlohmann::json const& args, ReplyFn reply) {
        auto event = string_argument(args, "event", "test:emit_events");
        if (!event)
            return reply(event.error());
        auto count = args.find("count");
        if (count == args.end() || !count->is_number_unsigned())
            return reply(Error { "invalid args `count` for \"test:emit_events\": expected a non-negative integer" });
        auto const from = args.value("from", std::string("worker"));
        if (from != "worker" && from != "main")
            return reply(Error { "invalid args `from` for \"test:emit_events\": expected \"worker\" or \"main\"" });
        auto emit_then_reply = [&events, name = *event, total = count->get<std::uint64_t>(), reply] {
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
