/*
 * Takes a page call from JSON text to its answer. handle_message() checks the shape and passes
 * name and arguments to handle_call(), which offers them to the program's commands first and then
 * to the registered operations, if the permission table lets the name through.
 */
#include "shell/bridge/bridge_dispatcher.hpp"

namespace orvane {

BridgeDispatcher::BridgeDispatcher(
    PermissionTable const& permissions, AutomationMode automation, CommandHandler commands)
    : m_permissions(permissions)
    , m_automation(automation)
    , m_commands(std::move(commands))
{
}

void BridgeDispatcher::add_operation(std::string name, OperationFn operation)
{
    // Registering a name again replaces the earlier operation.
    m_operations.insert_or_assign(std::move(name), std::move(operation));
}

std::string unknown_command_message(std::string_view name) { return "unknown command \"" + std::string(name) + "\""; }

std::string refused_operation_message(std::string_view name)
{
    return "\"" + std::string(name) + "\" is not allowed in the window \"main\"";
}

void BridgeDispatcher::handle_message(std::string_view message, ReplyFn reply)
{
    // With exceptions turned off, bad JSON yields a discarded value, which the next check catches.
    auto call = nlohmann::json::parse(message, nullptr, false);
    if (call.is_discarded() || !call.is_object() || !call.contains("name") || !call["name"].is_string()) {
        reply(Error { "malformed call: expected {\"name\": string, \"args\": object}" });
        return;
    }
    auto const name = call["name"].get<std::string>();
    // Missing or null args become {}, so handlers reached from here receive an object.
    nlohmann::json args = nlohmann::json::object();
    if (auto it = call.find("args"); it != call.end() && !it->is_null()) {
        if (!it->is_object()) {
            reply(Error { "malformed call to \"" + name + "\": args must be an object" });
            return;
        }
        args = std::move(*it);
    }
    handle_call(name, args, std::move(reply));
}

// The command handler gets a copy of `reply`, since this function still has to answer when the
// handler returns false.
void BridgeDispatcher::handle_call(std::string const& name, nlohmann::json const& args, ReplyFn reply)
{
    // The program's own commands are allowed without restriction.
    if (m_commands && m_commands(name, args, reply))
        return;

    // A name absent from the permission table gets the same text as one that is permitted but has
    // no registered operation.
    auto const permission = m_permissions.check(name, m_automation);
    if (!permission) {
        reply(Error { unknown_command_message(name) });
        return;
    }
    if (*permission == Permission::Refused) {
        reply(Error { refused_operation_message(name) });
        return;
    }
    auto it = m_operations.find(name);
    if (it == m_operations.end()) {
        reply(Error { unknown_command_message(name) });
        return;
    }
    try {
        // `reply` is copied here too, so the catch block still holds a usable one.
        it->second(args, reply);
    } catch (std::exception const& error) {
        // The backend's replies answer at most once, so a late throw after a
        // reply cannot answer the page twice.
        reply(Error { "\"" + name + "\" failed: " + error.what() });
    }
}

}
