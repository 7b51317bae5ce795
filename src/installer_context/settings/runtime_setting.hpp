#pragma once

#include "common/result.hpp"
#include "installer_context/app_folder.hpp"
#include "installer_context/settings/installed_product.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace orvane {

// The library store: `config.json` in the app's folder and its in-memory
// copy. The file is the authority; every change re-reads it, changes one
// record, replaces the file atomically and reads it back.
// Not thread-safe: changing operations are called with the library lock held
// (see InstallerContext).
class RuntimeSetting {
public:
    // Start-up: finds config.json, creates it with an empty library when it is
    // missing, else loads it.
    static Result<RuntimeSetting> create(AppFolder app_folder);
    // A fresh store from the file as it is now; the file is not changed.
    static Result<RuntimeSetting> load_config(AppFolder const& app_folder);

    Result<void> save_new_install_path(std::string const& product_key, std::string const& new_install_path);
    Result<void> delete_product(std::string const& product_key);
    // Stores `product` under its key, replacing any record with that key.
    // Its two paths are stored as UTF-8: bytes of a file-system path that are
    // not become U+FFFD.
    Result<void> save_new_product(InstalledProduct product);

    AppFolder const& app_folder() const { return m_app_folder; }

    ProductLibrary product_library;

private:
    explicit RuntimeSetting(AppFolder app_folder)
        : m_app_folder(std::move(app_folder))
    {
    }

    // One transaction: fresh read, `change`, full rewrite, fresh read into
    // memory. Memory is untouched unless the whole sequence succeeds.
    Result<void> change_library(std::function<void(ProductLibrary&)> const& change);

    AppFolder m_app_folder;
};

}
