/*
 * Looks up the product's name, checks the new folder against the installation list if there is
 * one, then saves the folder; a failure on the way returns before the save.
 */
#include "lib/change_install_path.hpp"

#include "installer_context/installer_context.hpp"
#include "lib/installation/installation_lists.hpp"
#include "lib/installation/reconnect_check.hpp"

namespace orvane {

Result<void> change_install_path(InstallerContext& context, ChangeInstallParams const& params)
{
    // The key stands in for the name when the library has no such entry.
    std::string product_name = params.product_key;
    Result<void> looked = context.with_library([&](RuntimeSetting& setting) -> Result<void> {
        if (auto const found = setting.product_library.find(params.product_key); found != setting.product_library.end())
            product_name = found->second.product_name;
        return {};
    });
    if (!looked)
        return looked;
    // Reading and checking happen between the two library calls, not inside either callback.
    auto list = TRY(read_installation_list(context.app_folder(), params.product_key));
    if (list) {
        TRY(check_folder_holds_product(params.new_install_path, product_name, *list));
    }
    return context.with_library([&](RuntimeSetting& setting) {
        return setting.save_new_install_path(params.product_key, params.new_install_path);
    });
}

}
