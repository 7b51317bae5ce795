#pragma once

#include "common/result.hpp"
#include "lib/installation/installation_list.hpp"

#include <string>

namespace orvane {

// Whether `folder` holds the product the list describes: its first few
// listed files are there, as files of the listed size (or, for a list of
// folders only, its first folders). Refused with a text naming what was
// expected. Blocking; thread-safe.
Result<void> check_folder_holds_product(
    std::string const& folder, std::string const& product_name, InstallationList const& list);

}
