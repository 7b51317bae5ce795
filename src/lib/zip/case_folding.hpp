#pragma once

#include <string>
#include <string_view>

namespace orvane::zip {

// `name` with every letter replaced by one form shared by all its case
// variants, so that two names a case-insensitive file system takes for one
// compare equal: exFAT and vfat compare upper-cased names, casefolded ext4
// compares folded ones (where "ß" and "SS" are one name). Each character is
// upper-cased, then fully case-folded, which is never finer than either
// rule. Bytes that are not UTF-8 stay as they are. Thread-safe.
std::string case_folded(std::string_view name);

}
