#include "installer_context/settings/library_json.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace orvane {

namespace {

    using nlohmann::json;
    using nlohmann::ordered_json;

    struct Field {
        char const* name;
        std::string InstalledProduct::*member;
    };

    // File order of a record's fields.
    constexpr std::array<Field, 9> record_fields { {
        { "install_path", &InstalledProduct::install_path },
        { "product_name", &InstalledProduct::product_name },
        { "product_key", &InstalledProduct::product_key },
        { "image_path", &InstalledProduct::image_path },
        { "tag", &InstalledProduct::tag },
        { "size", &InstalledProduct::size },
        { "specs", &InstalledProduct::specs },
        { "description", &InstalledProduct::description },
        { "release_date", &InstalledProduct::release_date },
    } };

    std::string quoted(std::string const& text)
    {
        return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
    }

    LibraryContent unreadable(std::string reason) { return { {}, std::move(reason) }; }

    ordered_json products_json(ProductLibrary const& products)
    {
        ordered_json object = ordered_json::object();
        auto& members = object.get_ref<ordered_json::object_t&>();
        // Keys of an unordered_map are unique already; appending directly keeps
        // building linear where ordered_json's own insert searches every member.
        members.reserve(products.size());
        for (auto const& [key, product] : products) {
            ordered_json record = ordered_json::object();
            auto& fields = record.get_ref<ordered_json::object_t&>();
            fields.reserve(record_fields.size());
            for (auto const& field : record_fields)
                fields.emplace_back(field.name, product.*field.member);
            members.emplace_back(key, std::move(record));
        }
        return object;
    }

}

LibraryContent library_from_json(json const& document)
{
    if (!document.is_object())
        return {};
    auto const library = document.find("product_library");
    if (library == document.end())
        return {};
    if (!library->is_object())
        return unreadable("\"product_library\" is not an object");

    LibraryContent content;
    content.products.reserve(library->size());
    for (auto const& [key, value] : library->items()) {
        if (!value.is_object())
            return unreadable("record " + quoted(key) + " is not an object");
        InstalledProduct product;
        for (auto const& field : record_fields) {
            auto const member = value.find(field.name);
            if (member == value.end())
                return unreadable("record " + quoted(key) + " has no \"" + field.name + "\" field");
            if (!member->is_string())
                return unreadable(
                    "field \"" + std::string(field.name) + "\" of record " + quoted(key) + " is not a string");
            product.*field.member = member->get_ref<std::string const&>();
        }
        content.products.emplace(key, std::move(product));
    }
    return content;
}

std::string library_file_text(ProductLibrary const& products)
{
    ordered_json document = ordered_json::object();
    document["product_library"] = products_json(products);
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::string library_compact_text(ProductLibrary const& products)
{
    return products_json(products).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}
