#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Reading the library file's own text rather than a parsed copy of it, so
// that members the store does not know are written back byte for byte (a
// parsed copy would round numbers beyond a double's precision, reorder
// members and drop repeated names). Every function here expects text that a
// strict JSON reader has already accepted as one value; on other text the
// results are unspecified but never read outside it.

// One member of an object: its name and its value, both as the file spells
// them (the name with its quotes, the value without surrounding white space).
struct JsonMember {
    std::string_view name;
    std::string_view value;
};

// The document's one value, without surrounding white space or a leading
// byte order mark.
std::string_view json_document_value(std::string_view document);

bool is_json_object(std::string_view value);
bool is_json_string(std::string_view value);

// The members of an object value, in file order, repeated names included.
std::vector<JsonMember> json_object_members(std::string_view object);

// The text a string value or a member name stands for, escapes resolved.
std::string json_string_text(std::string_view string);

}
