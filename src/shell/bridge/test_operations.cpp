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
        std::thread([&events, name = *event, total = count->get<std::uint64_t>(), reply = std::move(reply)] {
            for (std::uint64_t n = 0; n < total; ++n)
                events.emit(name, { { "n", n } });
            reply(nlohmann::json(nullptr));
        }).detach();
    });
}

}
