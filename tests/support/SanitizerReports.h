// Whose fault a sanitizer report names: ours (a frame of our own sources or executable) or a
// library's. The fuzzing of the media player reads the helper process's reports with it: a
// helper that a library's decoder crashed is an outcome the player handles, one that our own
// code crashed is a fault to fix. The report's first stack decides, by its first frame that is
// neither the sanitizer's runtime (interceptors, the report machinery) nor the C library's abort
// path (abort, raise, assert), nor an interceptor linked into our executable (it bears the C
// name of what it intercepts). An UndefinedBehaviorSanitizer report is ours: only our code is
// built with its checks.
// Header-only, no state.
#pragma once

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

enum class FaultOwner {
    None,  // no report
    Ours,
    Library,
    Unknown,  // a report whose frames say nothing usable
};

struct FaultReport {
    FaultOwner owner = FaultOwner::None;
    std::string frame;  // the deciding frame or line
    std::string summary;  // the report's SUMMARY line
};

namespace internal {

inline bool isRuntimeOrAbortFrame(const std::string& function, const std::string& where)
{
    for (std::string_view prefix : { "__interceptor_", "__asan", "__sanitizer", "__ubsan", "__lsan",
             "__GI_", "__pthread_kill", "___interceptor_" })
        if (function.rfind(prefix, 0) == 0)
            return true;
    for (std::string_view name : { "abort", "raise", "gsignal", "__assert_fail",
             "__assert_fail_base", "__libc_message", "__fortify_fail", "__chk_fail" })
        if (function == name)
            return true;
    for (std::string_view part : { "compiler-rt", "sanitizer_common", "libsanitizer", "/asan/",
             "/ubsan/", "libc.so", "/sysdeps/", "libasan", "libubsan" })
        if (where.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace internal

// `sourceRoot`: our sources' folder as the symbolizer prints it; `binaryName`: our executable's
// file name as module (frames without symbols read "(path/name+0x…)").
inline FaultReport classifyFault(
    std::string_view report, const std::string& sourceRoot, const std::string& binaryName)
{
    FaultReport result;
    if (report.empty())
        return result;
    static const std::regex frameLine(R"(^\s*#(\d+) 0x[0-9a-fA-F]+ (?:in (\S+) )?(.*)$)");
    static const std::regex undefinedLine(R"(^(\S+):\d+:\d+: runtime error: )");
    std::istringstream lines { std::string(report) };
    std::string line;
    bool inStack = false;
    bool decided = false;
    while (std::getline(lines, line)) {
        if (line.rfind("SUMMARY: ", 0) == 0)
            result.summary = line;
        if (decided)
            continue;
        std::smatch match;
        if (std::regex_search(line, match, undefinedLine)) {
            result.owner = FaultOwner::Ours;
            result.frame = line;
            decided = true;
            continue;
        }
        if (!std::regex_match(line, match, frameLine)) {
            // The first stack ends at its first line that is no frame.
            if (inStack)
                decided = result.owner != FaultOwner::None;
            continue;
        }
        inStack = true;
        const std::string function = match[2];
        const std::string where = match[3];
        if (internal::isRuntimeOrAbortFrame(function, where))
            continue;
        const bool inOurBinary
            = !binaryName.empty() && where.find("/" + binaryName + "+") != std::string::npos;
        // The runtime is linked into our executable: its interceptors there bear the C names of
        // what they intercept (strcmp, memcpy). Our own code has C++ names, or main.
        static const std::regex cName(R"(^[A-Za-z_][A-Za-z0-9_]*$)");
        if (inOurBinary && function != "main" && std::regex_match(function, cName))
            continue;
        result.frame = line;
        if (where.find(sourceRoot) != std::string::npos || inOurBinary)
            result.owner = FaultOwner::Ours;
        else if (where.find('/') != std::string::npos)
            result.owner = FaultOwner::Library;
        else
            result.owner = FaultOwner::Unknown;
        decided = true;
    }
    if (result.owner == FaultOwner::None)
        result.owner = FaultOwner::Unknown;
    return result;
}

}  // namespace testsupport
