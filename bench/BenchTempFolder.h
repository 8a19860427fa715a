// A private scratch folder for one benchmark program: made with mkdtemp under $TMPDIR (or
// /tmp), so its name cannot be guessed or squatted by another user, and removed with
// everything in it when the program ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror(("cannot make a scratch folder " + pattern).c_str());
            std::abort();
        }
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // One folder per program, removed by the static destructors at exit.
    [[nodiscard]] static const TempFolder& forProgram(const std::string& prefix)
    {
        static TempFolder folder(prefix);
        return folder;
    }

private:
    std::filesystem::path path_;
};

}  // namespace bench
