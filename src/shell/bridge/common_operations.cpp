/*
 * Registers the operations that report the application's identity and those that connect the page
 * to the event hub. Each event operation decodes its arguments first and answers with the decoding
 * error before touching the hub.
 */
#include "shell/bridge/common_operations.hpp"

#include "lib/protocol/argument_decoding.hpp"

namespace orvane {

namespace {

    OperationFn constant(std::string_view value)
    {
        // The closure owns a copy of the text, so it doesn't depend on the memory behind `value`.
        return [text = std::string(value)](nlohmann::json const&, ReplyFn reply) { reply(nlohmann::json(text)); };
    }

    void add_event_operations(BridgeDispatcher& dispatcher, EventHub& events)
    {
        // The event operations capture the hub by reference, so it must outlive the dispatcher
        // that stores them.
        dispatcher.add_operation("event:listen", [&events](nlohmann::json const& args, ReplyFn reply) {
            auto event = string_argument("event:listen", args, "event");
            if (!event)
                return reply(event.error());
            // The page keeps this id and sends it back with the event name to unlisten.
            reply(nlohmann::json(events.listen(*event)));
        });
        dispatcher.add_operation("event:unlisten", [&events](nlohmann::json const& args, ReplyFn reply) {
            auto event = string_argument("event:unlisten", args, "event");
            if (!event)
                return reply(event.error());
            auto id = unsigned_argument("event:unlisten", args, "id");
            if (!id)
                return reply(id.error());
            events.unlisten(*event, *id);
            reply(nlohmann::json(nullptr));
        });
        dispatcher.add_operation("event:emit", [&events](nlohmann::json const& args, ReplyFn reply) {
            auto event = string_argument("event:emit", args, "event");
            if (!event)
                return reply(event.error());
            // An event emitted without a payload carries null.
            events.emit(*event, args.value("payload", nlohmann::json(nullptr)));
            reply(nlohmann::json(nullptr));
        });
    }

}

void add_common_operations(BridgeDispatcher& dispatcher, EventHub& events, AppIdentity const& identity)
{
    dispatcher.add_operation("app:name", constant(identity.product_name));
    dispatcher.add_operation("app:version", constant(identity.version));
    dispatcher.add_operation("app:identifier", constant(identity.identifier));
    add_event_operations(dispatcher, events);
}

}
