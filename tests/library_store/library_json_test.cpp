/*
 * Checks the text form of a product library from both sides. The indented file layout and the
 * one-line layout are compared with what nlohmann::json prints for the same data, and bytes that
 * are not UTF-8 must still give parseable text. A last test reads both layouts back and expects
 * the same products.
 */
#include "installer_context/settings/library_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane {
namespace {

    using nlohmann::ordered_json;

    // The layouts as the general-purpose JSON writer prints them, for
    // comparison with our direct writer.
    ordered_json as_document(ProductLibrary const& products)
    {
        // ordered_json keeps members in the order of insertion, which is the order the direct
        // writer must use; plain json would sort the fields by name.
        ordered_json object = ordered_json::object();
        for (auto const& [key, p] : products) {
            object[key] = ordered_json { { "install_path", p.install_path }, { "product_name", p.product_name },
                { "product_key", p.product_key }, { "image_path", p.image_path }, { "tag", p.tag }, { "size", p.size },
                { "specs", p.specs }, { "description", p.description }, { "release_date", p.release_date } };
        }
        return object;
    }

    TEST(LibraryJsonTest, both_layouts_match_a_standard_writer_for_awkward_texts)
    {
        std::string const awkward[] = {
            "",
            "plain",
            "quote \" backslash \\ slash / tab \t",
            std::string("controls \x01\x08\x0c\x0a\x0d\x1f\x7f and nul ") + '\0' + "!",
            "Café ✓ 🎵 \xe2\x80\xa8",
            "{\"looks\":\"like json\"}",
        };
        ProductLibrary products;
        int n = 0;
        for (auto const& text : awkward) {
            // The counter keeps the keys distinct; the empty text gets the key "0".
            auto key = text + std::to_string(n++);
            products[key] = { text, text + "n", key, text, "sdk", text, text, text, text };
        }
        for (auto const& library : { ProductLibrary {}, products }) {
            auto const object = as_document(library);
            ordered_json file = { { "product_library", object } };
            // The false turns off ASCII escaping, so é stays as UTF-8 bytes in both texts. An
            // indent of -1 puts everything on one line.
            EXPECT_EQ(library_file_text(library), file.dump(2, ' ', false));
            EXPECT_EQ(library_compact_text(library), object.dump(-1, ' ', false));
        }
        EXPECT_EQ(library_compact_text({}), "{}");
        EXPECT_EQ(library_file_text(ProductLibrary {}), "{\n  \"product_library\": {}\n}");
    }

    TEST(LibraryJsonTest, text_that_is_not_utf8_is_written_as_valid_json)
    {
        ProductLibrary products;
        products["k\xff"] = { "/a\xe9", "n", "k", "", "", "", "", "", "" };
        auto const text = library_compact_text(products);
        // parse throws on ill-formed UTF-8, so getting past this line is itself a check.
        auto const parsed = nlohmann::json::parse(text);
        EXPECT_EQ(parsed.begin().key(), "k\xEF\xBF\xBD");
        EXPECT_EQ(parsed.begin().value()["install_path"], "/a\xEF\xBF\xBD");
    }

    TEST(LibraryJsonTest, what_is_written_reads_back_as_the_same_library)
    {
        ProductLibrary products;
        for (int i = 0; i < 50; ++i) {
            auto key = "p" + std::to_string(i);
            products[key] = { "/x/" + key, "N\n" + key, key, "", "plugin", "1.00 GB", "s", "d\"", "r" };
        }
        // The compact text is only the inner object and needs the outer member added before
        // library_from_text can read it. The line break after N and the quote after d also test
        // unescaping.
        for (auto const& text :
            { library_file_text(products), "{\"product_library\":" + library_compact_text(products) + "}" }) {
            auto content = library_from_text(text);
            ASSERT_TRUE(content);
            EXPECT_TRUE(content->unreadable_reason.empty());
            EXPECT_EQ(content->products, products);
        }
    }

}
}
