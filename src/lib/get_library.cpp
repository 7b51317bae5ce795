/*
 * Builds the text inside the with_library callback, so no reference to the setting is needed after
 * that call.
 */
#include "lib/get_library.hpp"

#include "installer_context/installer_context.hpp"
#include "installer_context/settings/library_json.hpp"

namespace orvane {

Result<std::string> get_library(InstallerContext& context)
{
    return context.with_library(
        [](RuntimeSetting& setting) -> Result<std::string> { return library_compact_text(setting.product_library); });
}

}
