#pragma once

#include "lib/command_router.hpp"
#include "shell/bridge/permission_table.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvane {

// Routes the program's commands; false when the name is none of them.
using CommandHandler = std::function<bool(std::string const& name, nlohmann::json const& args, ReplyFn reply)>;
// One shell operation; calls `reply` exactly once, now or later.
using OperationFn = std::function<void(nlohmann::json const& args, ReplyFn reply)>;

// Turns one call from the page ({"name", "args"} as JSON text) into a command
// or a shell operation, checking shell operations against the permission
// table. Main thread only.
class BridgeDispatcher {
public:
    BridgeDispatcher(PermissionTable const& permissions, AutomationMode automation, CommandHandler commands);

    // The backend and the shared operations register what they implement.
    void add_operation(std::string name, OperationFn operation);

    // Answers `reply` exactly once: with the result, or an error text for a
    // malformed call, an unknown name or a refused operation.
    void handle_message(std::string_view message, ReplyFn reply);

    void handle_call(std::string const& name, nlohmann::json const& args, ReplyFn reply);

private:
    PermissionTable const& m_permissions;
    AutomationMode m_automation;
    CommandHandler m_commands;
    std::map<std::string, OperationFn, std::less<>> m_operations;
};

std::string unknown_command_message(std::string_view name);
std::string refused_operation_message(std::string_view name);

}
