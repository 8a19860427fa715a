// What the media tests count a file's reads by: the bytes the calling thread has read through
// read() and pread(), from the kernel's account.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace imtest {

inline std::uint64_t threadReadBytes()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

}  // namespace imtest
