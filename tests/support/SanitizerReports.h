// Whose fault a sanitizer report names: ours (a frame of our own sources or executable) or a
// library's. The fuzzing of the media player reads the helper process's reports with it: a
// helper that a library's decoder crashed is an outcome the player handles, one that our own
// code crashed is a fault to fix. The report's first stack decides, by its first frame that is
// neither the sanitizer's runtime (interceptors, the report machinery) nor the C library's abort
// path (abort, raise, assert), nor an interceptor linked into our executable (it bears the C
// name of what it intercepts). An UndefinedBehaviorSanitizer report is ours: only our code is
// built with its checks.
// Header-only, and without static objects: the media fuzzing reads its last reports from an exit
// handler, which runs after the statics made later than its registration are destroyed. A
// report's lines are read once each, in linear time.
#pragma once

#include <optional>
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

inline bool isRuntimeOrAbortFrame(std::string_view function, std::string_view where)
{
    for (std::string_view prefix : { "__interceptor_", "__asan", "__sanitizer", "__ubsan", "__lsan",
             "__GI_", "__pthread_kill", "___interceptor_" })
        if (function.substr(0, prefix.size()) == prefix)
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

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A C name: a letter or '_', then letters, digits and '_'.
inline bool isCName(std::string_view name)
{
    if (name.empty() || isDigit(name.front()))
        return false;
    for (const char c : name)
        if (!isDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '_')
            return false;
    return true;
}

struct StackFrame {
    std::string_view function;  // empty when the frame names none
    std::string_view where;  // the rest: the source position or "(module+offset)"
};

// "    #3 0x7f11 in name rest" or "    #0 0x55d4  (module+0x1234)"; nothing for any other line.
inline std::optional<StackFrame> parseFrame(std::string_view line)
{
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    if (at == line.size() || line[at] != '#')
        return std::nullopt;
    const std::size_t number = ++at;
    while (at < line.size() && isDigit(line[at]))
        ++at;
    if (at == number || line.substr(at, 3) != " 0x")
        return std::nullopt;
    at += 3;
    const std::size_t address = at;
    while (at < line.size() && isHexDigit(line[at]))
        ++at;
    if (at == address || at == line.size() || line[at] != ' ')
        return std::nullopt;
    StackFrame frame { {}, line.substr(at + 1) };
    if (frame.where.substr(0, 3) == "in ") {
        const std::string_view named = frame.where.substr(3);
        std::size_t end = 0;
        while (end < named.size() && !isBlank(named[end]))
            ++end;
        if (end > 0 && end < named.size() && named[end] == ' ') {
            frame.function = named.substr(0, end);
            frame.where = named.substr(end + 1);
        }
    }
    return frame;
}

// "path/File.cpp:12:5: runtime error: …", an UndefinedBehaviorSanitizer finding.
inline bool isUndefinedBehaviourLine(std::string_view line)
{
    std::size_t blank = 0;
    while (blank < line.size() && !isBlank(line[blank]))
        ++blank;
    if (line.substr(blank, 16) != " runtime error: ")
        return false;
    // The position, read from its end: "…:LINE:COLUMN:".
    std::string_view position = line.substr(0, blank);
    for (int number = 0; number < 2; ++number) {
        if (position.empty() || position.back() != ':')
            return false;
        position.remove_suffix(1);
        const std::size_t digits = position.size();
        while (!position.empty() && isDigit(position.back()))
            position.remove_suffix(1);
        if (position.size() == digits)
            return false;
    }
    return position.size() > 1 && position.back() == ':';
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
    bool inStack = false;
    bool decided = false;
    while (!report.empty()) {
        const std::size_t newline = report.find('\n');
        std::string_view line = report.substr(0, newline);
        report.remove_prefix(newline == std::string_view::npos ? report.size() : newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, 9) == "SUMMARY: ")
            result.summary = line;
        if (decided)
            continue;
        if (internal::isUndefinedBehaviourLine(line)) {
            result.owner = FaultOwner::Ours;
            result.frame = line;
            decided = true;
            continue;
        }
        const auto frame = internal::parseFrame(line);
        if (!frame) {
            // The first stack ends at its first line that is no frame.
            if (inStack)
                decided = result.owner != FaultOwner::None;
            continue;
        }
        inStack = true;
        if (internal::isRuntimeOrAbortFrame(frame->function, frame->where))
            continue;
        const bool inOurBinary = !binaryName.empty()
            && frame->where.find("/" + binaryName + "+") != std::string_view::npos;
        // The runtime is linked into our executable: its interceptors there bear the C names of
        // what they intercept (strcmp, memcpy). Our own code has C++ names, or main.
        if (inOurBinary && frame->function != "main" && internal::isCName(frame->function))
            continue;
        result.frame = line;
        if (frame->where.find(sourceRoot) != std::string_view::npos || inOurBinary)
            result.owner = FaultOwner::Ours;
        else if (frame->where.find('/') != std::string_view::npos)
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
