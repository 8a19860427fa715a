/*
 * Writes a file through a private temporary one: create, set the mode, write, close, then rename,
 * with each step skipped once an earlier one failed, except the close.
 */
#include "testservers/common/SecretFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace testservers {

bool writeSecretFile(const std::string& path, const std::string& text, std::string* error)
{
    // Same directory as the target, because rename() cannot cross file systems. mkstemp() replaces
    // the X's in place, so `temp` then holds the real name.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    for (std::size_t written = 0; ok && written < text.size();) {
        // write() may take fewer bytes than asked, so the loop goes on from `written`.
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += ok ? std::size_t(n) : 0;
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace testservers
