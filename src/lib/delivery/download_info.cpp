/*
 * Turns the JSON text of a download record into a DownloadInfo, or into one error text. The JSON
 * parser drives a reader with one call per token: a key selects the member its value belongs to,
 * and the value is then stored, refused or skipped. Depth decides which rule applies, since only
 * keys and values directly inside the outer object count as the record's. A refusal stores its
 * text and returns false, which ends the parse. The reader's finish must come after the parse,
 * because it reports that text first and only then looks for missing members and an unusable file
 * name.
 */
#include "lib/delivery/download_info.hpp"

#include "lib/zip/entry_target.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace orvane {

namespace {

    // The enumerators' values index both member_names and m_seen, so they run from zero without
    // gaps, and Count stays last to give the arrays their size.
    enum class Member : std::size_t {
        Message,
        Url,
        FileName,
        ProductName,
        ProductKey,
        DownloadCount,
        Tag,
        Specs,
        Description,
        ReleaseDate,
        Count
    };

    // Same order as Member: Tag is 6 and member_names[6] is "tag". One name too few would still
    // compile and leave an empty name at the end.
    constexpr std::array<std::string_view, static_cast<std::size_t>(Member::Count)> member_names = { "message", "url",
        "file_name", "product_name", "product_key", "download_count", "tag", "specs", "description", "release_date" };

    std::string backticked(std::string_view name) { return "`" + std::string(name) + "`"; }

    // `file_name` less ".zip" becomes the product folder inside the install
    // folder, the recorded `install_path` that a later removal deletes, and
    // (with ".jpg") a file in the cover cache: anything but one plain name would
    // point those outside the chosen folder, or at the folder itself.
    std::optional<std::string> file_name_problem(std::string const& file_name)
    {
        if (file_name.find('/') != std::string::npos)
            return "it contains a `/`";
        if (file_name.find('\0') != std::string::npos)
            return "it contains a NUL character";
        // The same removal the extraction makes, so both see one folder name.
        std::string const folder = zip::without_zip(file_name);
        // Checked on the name without its ending, since "...zip" looks harmless but leaves "..",
        // the parent of the install folder.
        if (folder.empty())
            return "it is empty without \".zip\"";
        if (folder == "." || folder == "..")
            return "it is `" + folder + "` without \".zip\"";
        return std::nullopt;
    }

    // Reads the record straight off the token stream: nlohmann's DOM would keep
    // the last of two equal keys and forget the first, and would let a number of
    // any kind through, so both checks need the raw events.
    class DownloadInfoReader final : public nlohmann::json_sax<nlohmann::json> {
    public:
        Result<DownloadInfo> finish()
        {
            // Goes first: a parse that stopped early also leaves members unseen, and "missing
            // field" would then hide the real cause.
            if (m_error)
                return Error { *m_error };
            for (std::size_t i = 0; i < member_names.size(); ++i) {
                if (!m_seen[i])
                    return Error { "missing field " + backticked(member_names[i]) };
            }
            // The name is written as a JSON string so that a NUL or other control character shows
            // as an escape, and the replace handler keeps dump from throwing on bytes that are not
            // UTF-8.
            if (auto problem = file_name_problem(m_info.file_name))
                return Error { "invalid value for `file_name`: "
                    + nlohmann::json(m_info.file_name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                    + " is not one plain file name (" + *problem + ")" };
            return m_info;
        }

        bool null() override { return scalar("null"); }
        bool boolean(bool) override { return scalar("a boolean"); }
        bool number_integer(number_integer_t value) override
        {
            // The parser sends integers with a minus sign here and the others to number_unsigned,
            // so -1 is refused with its value in the text.
            if (m_depth == 1 && m_current == Member::DownloadCount)
                return fail("invalid value for `download_count`: " + std::to_string(value)
                    + " is not an unsigned 32-bit integer");
            return scalar("a number");
        }
        bool number_unsigned(number_unsigned_t value) override
        {
            if (m_depth == 1 && m_current == Member::DownloadCount) {
                // Compared before the cast: 4294967295 fits, while 4294967296 would be cut to 0.
                if (value > std::numeric_limits<std::uint32_t>::max())
                    return fail("invalid value for `download_count`: " + std::to_string(value)
                        + " is not an unsigned 32-bit integer");
                m_info.download_count = static_cast<std::uint32_t>(value);
                return accept();
            }
            return scalar("a number");
        }
        bool number_float(number_float_t, string_t const& text) override
        {
            // Besides 1.5 and 1e3, an integer too large for 64 bits arrives here as well; the
            // source text is quoted because the double may have lost digits.
            if (m_depth == 1 && m_current == Member::DownloadCount)
                return fail("invalid value for `download_count`: " + text + " is not an unsigned 32-bit integer");
            return scalar("a number");
        }
        bool string(string_t& value) override
        {
            if (m_depth != 1)
                return scalar("a string");
            if (!m_current)
                return skipped_value();
            if (*m_current == Member::DownloadCount)
                return wrong_type("a string");
            text_member(*m_current) = std::move(value);
            return accept();
        }
        bool binary(binary_t&) override { return scalar("binary data"); }

        bool start_object(std::size_t) override { return open("an object"); }
        bool end_object() override { return close(); }
        bool start_array(std::size_t) override
        {
            // Needs its own check, as open would raise the depth to 1 and the array's elements
            // would pass for values of unknown members.
            if (m_depth == 0)
                return fail("invalid type: an array, expected a download record object");
            return open("an array");
        }
        bool end_array() override { return close(); }

        bool key(string_t& name) override
        {
            // A key inside a skipped value may be spelled like one of ours, or repeat, without
            // meaning anything.
            if (m_depth != 1)
                return true;
            // Stays empty for an unknown name, which tells the value handlers to skip what
            // follows.
            m_current.reset();
            for (std::size_t i = 0; i < member_names.size(); ++i) {
                if (member_names[i] == name) {
                    if (m_seen[i])
                        return fail("duplicate field " + backticked(name));
                    m_current = static_cast<Member>(i);
                }
            }
            return true;
        }

        bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error) override
        {
            if (!m_error)
                m_error = error.what();
            return false;
        }

    private:
        // Only for members holding text: string() turns DownloadCount away before calling this.
        std::string& text_member(Member member)
        {
            switch (member) {
            case Member::Message:
                return m_info.message;
            case Member::Url:
                return m_info.url;
            case Member::FileName:
                return m_info.file_name;
            case Member::ProductName:
                return m_info.product_name;
            case Member::ProductKey:
                return m_info.product_key;
            case Member::Tag:
                return m_info.tag;
            case Member::Specs:
                return m_info.specs;
            case Member::Description:
                return m_info.description;
            case Member::ReleaseDate:
            case Member::DownloadCount:
            case Member::Count:
                break;
            }
            return m_info.release_date;
        }

        // A scalar other than a string or an integer: fine inside skipped values,
        // wrong as the value of a member we read.
        bool scalar(char const* what)
        {
            if (m_depth == 0)
                return fail(std::string("invalid type: ") + what + ", expected a download record object");
            if (m_depth == 1) {
                if (m_current)
                    return wrong_type(what);
                return skipped_value();
            }
            return true;
        }

        bool open(char const* what)
        {
            // With no current member the value belongs to an unknown key and is only counted
            // through. For {"extra":{"url":[1]}} the depth goes 1, 2, 3, 2, 1, and the inner "url"
            // is ignored.
            if (m_depth == 1 && m_current)
                return wrong_type(what);
            ++m_depth;
            return true;
        }

        bool close()
        {
            --m_depth;
            // Back at the record's level, the skipped object or array has ended.
            if (m_depth == 1)
                return skipped_value();
            return true;
        }

        // Dereferences m_current, so callers first make sure that a known member is awaiting its
        // value.
        bool wrong_type(char const* what)
        {
            char const* expected = *m_current == Member::DownloadCount ? "an unsigned 32-bit integer" : "a string";
            return fail(std::string("invalid type for ")
                + backticked(member_names[static_cast<std::size_t>(*m_current)]) + ": " + what + ", expected "
                + expected);
        }

        bool accept()
        {
            // Marked once the value is taken, not at the key. In {"tag":"a","tag":"b"} the first
            // value sets the mark and the second key fails on it.
            m_seen[static_cast<std::size_t>(*m_current)] = true;
            m_current.reset();
            return true;
        }

        bool skipped_value()
        {
            m_current.reset();
            return true;
        }

        bool fail(std::string message)
        {
            // The first error wins; returning false makes the parser stop.
            if (!m_error)
                m_error = std::move(message);
            return false;
        }

        DownloadInfo m_info;
        std::array<bool, member_names.size()> m_seen {};
        // The known member whose value is due; empty between members, after an unknown key and
        // throughout nested values.
        std::optional<Member> m_current;
        // Objects and arrays now open: 0 outside the record, 1 directly inside it, more within a
        // skipped value.
        std::size_t m_depth { 0 };
        std::optional<std::string> m_error;
    };

}

// Each call has its own reader, so concurrent calls share no state.
Result<DownloadInfo> decode_download_info(std::string_view text)
{
    DownloadInfoReader reader;
    // sax_parse reports every problem through the reader; with strict parsing
    // trailing text after the value is a syntax error too.
    (void)nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
    return reader.finish();
}

}
