/*
 * Compares pairs of paths through TargetKey::within(). A table of names goes through same_path(),
 * which asks in both directions, while the last test puts files and folders to within() and
 * parent() directly.
 */
#include "lib/zip/entry_target.hpp"

#include <gtest/gtest.h>

// Entries whose targets a case-insensitive file system takes for one path must
// not be written side by side; the key that orders them folds case the way
// those file systems do, beyond ASCII too.

namespace orvane {
namespace {

    using zip::TargetKey;

    // A path lies within itself and within its folder, so one direction alone would also accept a
    // file and the folder around it. Only equal paths pass both ways.
    bool same_path(std::string const& a, std::string const& b)
    {
        return TargetKey(a).within(TargetKey(b)) && TargetKey(b).within(TargetKey(a));
    }

    TEST(TargetKeyTest, names_that_differ_only_in_case_are_one_path)
    {
        struct Case {
            char const* label;
            std::string a;
            std::string b;
            bool same;
        };
        // A trailing slash makes no difference. Bytes that are not UTF-8 match only themselves,
        // while letters beside them still fold. The literals with \xff are split because a
        // following "A" would be read as another hex digit.
        Case const cases[] = {
            { "ASCII", "/i/Kit/Mix.WAV", "/i/kit/mix.wav", true },
            { "Latin letters with accents", "/i/Kit/ÄÉØ.wav", "/i/Kit/äéø.wav", true },
            { "Greek, final sigma included", "/i/Kit/ΟΔΟΣ", "/i/Kit/οδος", true },
            { "Cyrillic", "/i/Kit/ЗВУК", "/i/Kit/звук", true },
            { "title-case digraph", "/i/Kit/\u01C4", "/i/Kit/\u01C5", true },
            { "Kelvin sign and k", "/i/Kit/\u212A", "/i/Kit/k", true },
            { "dotless i, upper-cased to I as exFAT does", "/i/Kit/\u0131", "/i/Kit/i", true },
            { "sharp s, folded to ss as casefolded ext4 does", "/i/Kit/STRASSE", "/i/Kit/straße", true },
            { "capital sharp s", "/i/Kit/\u1E9E", "/i/Kit/ss", true },
            { "letters in a folder's name", "/i/KIT/ÉTÉ/", "/i/kit/été", true },
            { "bytes that are not UTF-8 beside letters",
                "/i/Kit/\xff"
                "A",
                "/i/Kit/\xff"
                "a",
                true },
            { "different letters", "/i/Kit/a", "/i/Kit/b", false },
            { "an accent is not a case", "/i/Kit/é", "/i/Kit/e", false },
            { "different bytes that are not UTF-8", "/i/Kit/\xff", "/i/Kit/\xfe", false },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            EXPECT_EQ(same_path(c.a, c.b), c.same);
        }
    }

    TEST(TargetKeyTest, a_path_lies_within_its_folder_whatever_the_case_of_either)
    {
        EXPECT_TRUE(TargetKey("/i/KIT/ÉTÉ/Ä.wav").within(TargetKey("/i/kit/été")));
        EXPECT_TRUE(TargetKey("/i/kit/été/ä.wav").parent().within(TargetKey("/i/KIT/ÉTÉ/")));
        // The folder's name is a prefix of "été2", so comparing text alone would wrongly match; a
        // whole path component has to agree.
        EXPECT_FALSE(TargetKey("/i/kit/été2/ä.wav").within(TargetKey("/i/KIT/ÉTÉ")));
    }

}
}
