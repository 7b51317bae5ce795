#include "installer_context/settings/runtime_setting.hpp"

#include "installer_context/settings/config_file.hpp"
#include "installer_context/settings/library_json.hpp"
#include "installer_context/settings/utf8_text.hpp"

#include <sys/stat.h>

namespace orvane {

namespace {

    Result<LibraryContent> read_library(std::filesystem::path const& file)
    {
        auto text = TRY(read_config_file(file));
        return library_from_text(text);
    }

}

Result<RuntimeSetting> RuntimeSetting::create(ExecutableLocator locator)
{
    auto file = TRY(locate_config_file(locator));
    remove_leftover_temporaries(file);
    struct stat status { };
    if (::stat(file.c_str(), &status) == 0)
        return load_config(locator);
    TRY(create_config_file(file, initial_library_file_text));
    return RuntimeSetting(std::move(locator));
}

Result<RuntimeSetting> RuntimeSetting::load_config(ExecutableLocator const& locator)
{
    auto file = TRY(locate_config_file(locator));
    auto content = TRY(read_library(file));
    RuntimeSetting setting(locator);
    setting.product_library = std::move(content.products);
    return setting;
}

Result<void> RuntimeSetting::change_library(std::function<void(ProductLibrary&)> const& change)
{
    auto file = TRY(locate_config_file(m_locator));
    auto content = read_library(file);
    if (!content)
        return content.error();
    if (!content->unreadable_reason.empty())
        return Error { "Config file holds an unreadable product library: " + content->unreadable_reason };

    change(content->products);
    TRY(replace_config_file(file, library_file_text(*content)));

    auto reread = TRY(read_library(file));
    product_library = std::move(reread.products);
    return {};
}

Result<void> RuntimeSetting::save_new_install_path(std::string const& product_key, std::string const& new_install_path)
{
    return change_library([&](ProductLibrary& products) {
        if (auto found = products.find(product_key); found != products.end())
            found->second.install_path = new_install_path;
    });
}

Result<void> RuntimeSetting::delete_product(std::string const& product_key)
{
    return change_library([&](ProductLibrary& products) { products.erase(product_key); });
}

Result<void> RuntimeSetting::save_new_product(std::string const& product_key, std::string const& product_name,
    std::filesystem::path const& install_path, std::filesystem::path const& image_path, std::string const& tag,
    std::string const& size, std::string const& specs, std::string const& description, std::string const& release_date)
{
    return change_library([&](ProductLibrary& products) {
        products.insert_or_assign(product_key,
            InstalledProduct {
                .install_path = to_utf8_lossy(install_path.native()),
                .product_name = product_name,
                .product_key = product_key,
                .image_path = to_utf8_lossy(image_path.native()),
                .tag = tag,
                .size = size,
                .specs = specs,
                .description = description,
                .release_date = release_date,
            });
    });
}

}
