#include "lib/change_install_path.hpp"

#include "installer_context/installer_context.hpp"

namespace orvane {

Result<void> change_install_path(InstallerContext& context, ChangeInstallParams const& params)
{
    return context.with_library([&](RuntimeSetting& setting) {
        return setting.save_new_install_path(params.productKey, params.newInstallPath);
    });
}

}
