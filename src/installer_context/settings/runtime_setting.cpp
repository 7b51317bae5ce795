/*
 * Keeps the in-memory library in step with its file. Each change passes through change_library,
 * which works on a fresh read and takes over memory only from what it reads back after writing. A
 * library marked unreadable can be loaded and shown, but a change to it is refused.
 */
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

Result<RuntimeSetting> RuntimeSetting::create(AppFolder app_folder)
{
    auto const file = config_file_in(app_folder);
    remove_leftover_temporaries(file);
    // If stat fails for some other reason than a missing file, creation is still tried, and it
    // does not replace an existing file.
    struct stat status { };
    if (::stat(file.c_str(), &status) == 0)
        return load_config(app_folder);
    TRY(create_config_file(file, initial_library_file_text));
    return RuntimeSetting(std::move(app_folder));
}

Result<RuntimeSetting> RuntimeSetting::load_config(AppFolder const& app_folder)
{
    auto content = TRY(read_library(config_file_in(app_folder)));
    // Only the products are kept; the other members and the unreadable reason are read again at
    // each change.
    RuntimeSetting setting(app_folder);
    setting.product_library = std::move(content.products);
    return setting;
}

Result<void> RuntimeSetting::change_library(std::function<void(ProductLibrary&)> const& change)
{
    auto const file = config_file_in(m_app_folder);
    auto content = read_library(file);
    if (!content)
        return content.error();
    if (!content->unreadable_reason.empty())
        return Error { "Config file holds an unreadable product library: " + content->unreadable_reason };

    // The callback sees the products alone, while the document's other members stay in `content`
    // and are written back with them.
    change(content->products);
    TRY(replace_config_file(file, library_file_text(*content)));

    // If this read fails, the caller gets an error although the file already holds the change.
    auto reread = TRY(read_library(file));
    product_library = std::move(reread.products);
    return {};
}

Result<void> RuntimeSetting::save_new_install_path(std::string const& product_key, std::string const& new_install_path)
{
    return change_library([&](ProductLibrary& products) {
        // An unknown key adds no record; the file is rewritten all the same and the call succeeds.
        if (auto found = products.find(product_key); found != products.end())
            found->second.install_path = new_install_path;
    });
}

Result<void> RuntimeSetting::delete_product(std::string const& product_key)
{
    // Erasing a key that is not there is no error.
    return change_library([&](ProductLibrary& products) { products.erase(product_key); });
}

Result<void> RuntimeSetting::save_new_product(InstalledProduct product)
{
    product.install_path = to_utf8_lossy(product.install_path);
    product.image_path = to_utf8_lossy(product.image_path);
    return change_library([&](ProductLibrary& products) { products.insert_or_assign(product.product_key, product); });
}

}
