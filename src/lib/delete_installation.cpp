#include "lib/delete_installation.hpp"

#include "installer_context/installer_context.hpp"
#include "lib/installation/installation_lists.hpp"
#include "lib/installation/product_removal.hpp"

namespace orvane {

Result<std::optional<std::string>> delete_installation(InstallerContext& context, DeleteParams const& params)
{
    std::optional<std::string> told;
    // Held while the files go, so no job starts writing there meanwhile.
    std::unique_ptr<FolderClaims::Claim> removing;
    if (params.delete_files) {
        ProductRemoval removal { params.install_path, params.product_key, {}, {} };
        Result<void> looked = context.with_library([&](RuntimeSetting& setting) -> Result<void> {
            for (auto const& [key, product] : setting.product_library) {
                if (key == params.product_key)
                    removal.product_name = product.product_name;
                else
                    removal.other_product_folders.push_back(product.install_path);
            }
            return {};
        });
        if (!looked)
            return looked.error();
        // A job writing into this folder, or one inside or around it, would
        // lose its files, and the product its record, half-way.
        auto claim = context.claims().claim(params.install_path,
            removal.product_name.empty() ? params.product_key : removal.product_name, FolderClaims::Activity::removing);
        if (!claim)
            return Error { "Cannot delete " + params.install_path + " now: " + claim.error().message };
        removing = std::move(claim.value());
        auto list = read_installation_list(context.app_folder(), params.product_key);
        std::string kept;
        if (!list) {
            // Without knowing what is the product's, nothing is deleted.
            kept = "Kept " + params.install_path + ": " + list.error().message;
        } else {
            removal.list = std::move(list).value();
            kept = remove_product_files(removal, context.app_folder());
        }
        if (!kept.empty())
            told = std::move(kept);
    }
    Result<void> deleted
        = context.with_library([&](RuntimeSetting& setting) { return setting.delete_product(params.product_key); });
    if (!deleted)
        return deleted.error();
    remove_installation_list(context.app_folder(), params.product_key);
    return told;
}

}
