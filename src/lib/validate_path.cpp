#include "lib/validate_path.hpp"

#include <sys/stat.h>

namespace orvane {

bool validate_path(std::string const& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return false;
    // Asked again rather than reusing the first answer: the folder may have
    // been replaced in between, and the second answer is the one reported.
    if (::stat(path.c_str(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode);
}

}
