#pragma once

#include "common/result.hpp"
#include "installer_context/executable_locator.hpp"
#include "installer_context/settings/installed_product.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace orvane {

// The library store: `config.json` beside the executable and its in-memory
// copy. The file is the authority; every change re-reads it, changes one
// record, replaces the file atomically and reads it back.
// Not thread-safe: changing operations are called with the library lock held
// (see InstallerContext).
class RuntimeSetting {
public:
    // Start-up: finds config.json, creates it with an empty library when it is
    // missing, else loads it.
    static Result<RuntimeSetting> create(ExecutableLocator locator);
    // A fresh store from the file as it is now; the file is not changed.
    static Result<RuntimeSetting> load_config(ExecutableLocator const& locator);

    Result<void> save_new_install_path(std::string const& product_key, std::string const& new_install_path);
    Result<void> delete_product(std::string const& product_key);
    Result<void> save_new_product(std::string const& product_key, std::string const& product_name,
        std::filesystem::path const& install_path, std::filesystem::path const& image_path, std::string const& tag,
        std::string const& size, std::string const& specs, std::string const& description,
        std::string const& release_date);

    ExecutableLocator const& locator() const { return m_locator; }

    ProductLibrary product_library;

private:
    explicit RuntimeSetting(ExecutableLocator locator)
        : m_locator(std::move(locator))
    {
    }

    // One transaction: fresh read, `change`, full rewrite, fresh read into
    // memory. Memory is untouched unless the whole sequence succeeds.
    Result<void> change_library(std::function<void(ProductLibrary&)> const& change);

    ExecutableLocator m_locator;
};

}
