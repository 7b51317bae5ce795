/*
 * Looks a product up in the library, reads its installation list and compares the files on disk
 * with it. The record is copied out first, so the slow file checks run after with_library has
 * returned. The report then becomes the answer's damaged entries and one sentence for the user.
 */
#include "lib/verify_installation.hpp"

#include "installer_context/installer_context.hpp"
#include "lib/installation/count_text.hpp"
#include "lib/installation/installation_lists.hpp"
#include "lib/installation/verify_files.hpp"

namespace orvane {

namespace {

    std::string outcome_text(VerifyReport const& report, std::string const& name)
    {
        // Tested first, because a report without files has no damaged ones either and would
        // otherwise be called intact.
        if (report.files == 0)
            return name + " has no files to check";
        if (report.damaged.empty()) {
            if (report.files == 1)
                return "The only file of " + name + " is intact";
            return "All " + count_of(report.files, "file") + " of " + name + " are intact";
        }
        // The verb follows the damaged count, not the total: 1 damaged of 12 takes "is", 2 of 12
        // take "are".
        return grouped_number(report.damaged.size()) + " of " + count_of(report.files, "file") + " of " + name
            + (report.damaged.size() == 1 ? " is" : " are") + " missing or changed";
    }

}

Result<VerifyAnswer> verify_installation(InstallerContext& context, std::string const& product_key)
{
    InstalledProduct product;
    Result<void> found = context.with_library([&](RuntimeSetting& setting) -> Result<void> {
        auto const record = setting.product_library.find(product_key);
        if (record == setting.product_library.end())
            return Error { "This product is not in the library" };
        product = record->second;
        return {};
    });
    if (!found)
        return found.error();
    auto list = read_installation_list(context.app_folder(), product_key);
    if (!list)
        return list.error();
    // The test above catches a list that could not be read; this one catches a product that has
    // none.
    if (!*list) {
        return Error { product.product_name
            + " was installed before the app kept a list of its files: there is nothing to check it against" };
    }
    VerifyReport const report = verify_files(product.install_path, **list);
    VerifyAnswer answer { report.files, {}, outcome_text(report, product.product_name) };
    for (auto const& file : report.damaged) {
        answer.damaged.push_back({ file.path,
            file.problem == DamagedFile::Problem::missing ? DamagedFileAnswer::Problem::missing
                                                          : DamagedFileAnswer::Problem::changed });
    }
    return answer;
}

}
