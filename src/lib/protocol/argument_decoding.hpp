#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The one decoder of what the page sends: the arguments of the program's
// commands and of the shell's own operations. Every rejection names the
// argument, the call and the reason, in one wording. Members that a call or
// a record does not name are ignored; names are matched exactly.

// "Invalid argument "<name>" of command "<call>": <reason>".
Error invalid_argument(std::string_view call, std::string_view name, std::string_view reason);

// The named argument, which must be there and be a string.
Result<std::string> string_argument(std::string_view call, nlohmann::json const& args, std::string_view name);
// The named argument, which must be there and be a non-negative integer.
Result<std::uint64_t> unsigned_argument(std::string_view call, nlohmann::json const& args, std::string_view name);
// The named argument, which must be there and be an array of strings.
Result<std::vector<std::string>> string_list_argument(
    std::string_view call, nlohmann::json const& args, std::string_view name);
// The named argument when it is there and not null, else `fallback`.
Result<bool> optional_boolean_argument(
    std::string_view call, nlohmann::json const& args, std::string_view name, bool fallback);

// Reads the members of one record argument (`params`), remembering the
// first rejection; finish() answers the record or that rejection.
class RecordReader {
public:
    RecordReader(std::string_view call, nlohmann::json const& args, std::string_view record_name);

    std::string string(std::string_view name);
    bool boolean(std::string_view name);

    template <typename Record> Result<Record> finish(Record record)
    {
        if (m_error)
            return *m_error;
        return record;
    }

private:
    nlohmann::json const* member(std::string_view name, nlohmann::json::value_t type, char const* type_text);

    std::string_view m_call;
    std::string_view m_record_name;
    nlohmann::json const* m_record { nullptr };
    std::optional<Error> m_error;
};

}
