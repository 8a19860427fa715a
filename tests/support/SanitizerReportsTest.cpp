// Whose fault a helper's sanitizer report names, on reports as the runtimes write them: a library
// crashed in its own code or through an intercepted C call, a library's assertion, our code's
// bad access and our undefined behaviour, and the reports that name no one; reports read from an
// exit handler, and lines longer than any a symbolizer writes.
#include "tests/support/SanitizerReports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using testsupport::FaultOwner;

// Searched for anywhere in a frame's position, so
// "/work/orbalt/platform/media/helper/HelperService.cpp:128:17" counts as ours.
constexpr const char* kRoot = "/work/orbalt";
// Matched with "/" before it and "+" after it, as in "/orbalt-media-helper+0x1234", so the bare
// name elsewhere in a line does not make a frame ours.
constexpr const char* kBinary = "orbalt-media-helper";

TEST(SanitizerReportsTest, TheFirstFrameOutsideTheRuntimeDecides)
{
    struct Case {
        const char* name;
        // One whole report. In the row with no column, "Pipeline.cpp:240:" yields one number and
        // then a "p" where another ":" is needed, so the line is not taken for undefined behaviour
        // and the library frame below it decides.
        const char* report;
        // Unknown comes about in two ways: no frame was left to decide (a report cut short before
        // its stack or inside the runtime's frames), or the deciding frame holds no "/", as in
        // "(<unknown module>)". A function name that runs to the end of the line is not split from
        // its position, so that row goes the second way, and its frame #1, which is ours, is not
        // consulted.
        FaultOwner owner;
        // Looked for with find, so a function's name, a module or a source file is enough. An
        // empty piece is found in any string, so such a row checks the owner only.
        const char* frame;  // part of the deciding frame
    };
    // In the second row strcmp lies in our executable, under kRoot: its plain C name gets it
    // skipped before the root is looked at, and the nameless frame #1 decides by the "/" in its
    // module path. The name of serve is cut at its first blank, to
    // "media::helper::serve(media::helper::ServiceOptions", which is no C name, so that frame
    // stays ours. An empty name is no C name either, which keeps our frame without symbols. In the
    // memcpy row the malloc stack comes after the decision and changes nothing.
    const Case cases[] = {
        { "a library's NULL through strcmp",
            "==12==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000\n"
            "    #0 0x55d0 in __interceptor_strcmp "
            "/build/llvm/compiler-rt/lib/sanitizer_common/sanitizer_common_interceptors.inc:445:3\n"
            "    #1 0x7f11 in gst_rmdemux_parse_mdpr "
            "(/usr/lib/x86_64-linux-gnu/gstreamer-1.0/libgstrealmedia.so+0x9a1c)\n"
            "    #2 0x7f11 in gst_rmdemux_chain "
            "(/usr/lib/x86_64-linux-gnu/gstreamer-1.0/libgstrealmedia.so+0xb2f0)\n"
            "\nSUMMARY: AddressSanitizer: SEGV in __interceptor_strcmp\n",
            FaultOwner::Library, "gst_rmdemux_parse_mdpr" },
        { "a library's NULL through the interceptor in our executable",
            "==24533==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000\n"
            "    #0 0x563fc3dba3a0 in strcmp "
            "(/work/orbalt/build-fuzz/platform/media/helper/orbalt-media-helper+0x993a0)\n"
            "    #1 0x7fd4e292efd0  "
            "(/lib/x86_64-linux-gnu/gstreamer-1.0/libgstrealmedia.so+0xcfd0)\n"
            "\nSUMMARY: AddressSanitizer: SEGV in strcmp\n",
            FaultOwner::Library, "libgstrealmedia.so" },
        { "our function called from main",
            "==17==ERROR: AddressSanitizer: stack-overflow on address 0x7ffd\n"
            "    #0 0x55d4 in media::helper::serve(media::helper::ServiceOptions const&) "
            "(/work/orbalt/build-fuzz/platform/media/helper/orbalt-media-helper+0x1234)\n"
            "    #1 0x55d5 in main "
            "(/work/orbalt/build-fuzz/platform/media/helper/orbalt-media-helper+0x2345)\n",
            FaultOwner::Ours, "media::helper::serve" },
        { "a library's assertion",
            "==13==ERROR: AddressSanitizer: ABRT on unknown address 0x03e800000013 (pc 0x7f2c)\n"
            "    #0 0x7f2c in __pthread_kill_implementation nptl/pthread_kill.c:44:76\n"
            "    #1 0x7f2c in raise signal/../sysdeps/posix/raise.c:26:13\n"
            "    #2 0x7f2c in abort stdlib/abort.c:79:7\n"
            "    #3 0x7f2c in __assert_fail_base assert/assert.c:92:3\n"
            "    #4 0x7f2c in __assert_fail assert/assert.c:101:3\n"
            "    #5 0x7f3d in get_data (/lib/x86_64-linux-gnu/libgme.so.0+0x1f2e1)\n"
            "\nSUMMARY: AddressSanitizer: ABRT nptl/pthread_kill.c:44:76 in "
            "__pthread_kill_implementation\n",
            FaultOwner::Library, "libgme" },
        { "our bad write through memcpy",
            "==14==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020 at pc 0x55d1\n"
            "WRITE of size 64 at 0x6020 thread T3\n"
            "    #0 0x55d1 in __asan_memcpy "
            "/build/llvm/compiler-rt/lib/asan/asan_interceptors_memintrinsics.cpp:22:3\n"
            "    #1 0x55e2 in media::helper::FrameWriter::sendPending() "
            "/work/orbalt/platform/media/helper/HelperService.cpp:128:17\n"
            "    #2 0x7f11 in gst_app_sink_render "
            "(/lib/x86_64-linux-gnu/libgstapp-1.0.so.0+0x8a1)\n"
            "\n0x6020 is located 0 bytes to the right of 16-byte region\n"
            "allocated by thread T3 here:\n"
            "    #0 0x55d3 in malloc /build/llvm/compiler-rt/lib/asan/asan_malloc_linux.cpp:69:3\n"
            "\nSUMMARY: AddressSanitizer: heap-buffer-overflow\n",
            FaultOwner::Ours, "HelperService.cpp" },
        { "our frame without symbols",
            "==15==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000008\n"
            "    #0 0x55d4  "
            "(/work/orbalt/build-fuzz/platform/media/helper/orbalt-media-helper+0x1234)\n"
            "    #1 0x7f11 in g_main_loop_run (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a1)\n",
            FaultOwner::Ours, "orbalt-media-helper+" },
        { "our undefined behaviour",
            "/work/orbalt/platform/media/helper/Pipeline.cpp:240:31: runtime error: signed "
            "integer overflow: 2147483647 + 1 cannot be represented in type 'int'\n"
            "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior\n",
            FaultOwner::Ours, "Pipeline.cpp" },
        { "our undefined behaviour, compiled from a relative path",
            "../platform/media/internal/PlayerWire.cpp:12:5: runtime error: load of value 7, "
            "which is not a valid value for type 'bool'\n",
            FaultOwner::Ours, "PlayerWire.cpp" },
        { "a report cut short before its stack",
            "==18==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000 (pc 0x7f11)\n"
            "==18==The signal is caused by a READ memory access.\n",
            FaultOwner::Unknown, "" },
        { "a report cut short inside the runtime's frames",
            "==19==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020\n"
            "    #0 0x55d1 in __asan_memcpy "
            "/build/llvm/compiler-rt/lib/asan/asan_interceptors_memintrinsics.cpp:22:3\n",
            FaultOwner::Unknown, "" },
        { "a report that names nothing",
            "==16==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000\n"
            "    #0 0x0  (<unknown module>)\n",
            FaultOwner::Unknown, "unknown module" },
        { "a report written with CRLF line ends",
            "==20==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000\r\n"
            "    #0 0x7f11 in gst_rmdemux_parse_mdpr "
            "(/usr/lib/x86_64-linux-gnu/gstreamer-1.0/libgstrealmedia.so+0x9a1c)\r\n"
            "\r\nSUMMARY: AddressSanitizer: SEGV\r\n",
            FaultOwner::Library, "libgstrealmedia.so+0x9a1c)" },
        { "a frame cut off after its function's name",
            "==21==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000\n"
            "    #0 0x7f11 in gst_rmdemux_parse_mdpr\n"
            "    #1 0x7f12 in media::helper::serve() /work/orbalt/platform/media/helper/x.cpp:1\n",
            FaultOwner::Unknown, "gst_rmdemux_parse_mdpr" },
        { "an undefined behaviour line with no column",
            "/work/orbalt/platform/media/helper/Pipeline.cpp:240: runtime error: overflow\n"
            "    #0 0x7f11 in g_main_loop_run (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a1)\n",
            FaultOwner::Library, "g_main_loop_run" },
    };
    for (const Case& c : cases) {
        // Names the row in a failure's message, since all rows share the same two expectations.
        SCOPED_TRACE(c.name);
        const auto fault = testsupport::classifyFault(c.report, kRoot, kBinary);
        EXPECT_EQ(fault.owner, c.owner);
        // Prints the whole deciding frame on failure: the missing piece alone would not tell which
        // frame was taken instead.
        EXPECT_NE(fault.frame.find(c.frame), std::string::npos) << fault.frame;
    }
    // An empty report returns before the loop and is the one input that yields None; a report with
    // text but no deciding frame ends as Unknown.
    EXPECT_EQ(testsupport::classifyFault("", kRoot, kBinary).owner, FaultOwner::None);
}

// Frame #0 is skipped for its "__interceptor_" prefix, so frame #1 decides. The SUMMARY line
// follows that decision, so finding it shows that the reading goes on to the report's end. A
// constexpr pointer to a literal has no destructor, so the exit handler can still use it.
constexpr const char* kLibraryReport
    = "==12==ERROR: AddressSanitizer: SEGV on unknown address 0x000000000000\n"
      "    #0 0x55d0 in __interceptor_strcmp "
      "/build/llvm/compiler-rt/lib/sanitizer_common/sanitizer_common_interceptors.inc:445:3\n"
      "    #1 0x7f11 in gst_rmdemux_parse_mdpr "
      "(/usr/lib/x86_64-linux-gnu/gstreamer-1.0/libgstrealmedia.so+0x9a1c)\n"
      "\nSUMMARY: AddressSanitizer: SEGV in __interceptor_strcmp\n";

// The media fuzzing reads the reports of helpers still writing at the end from an exit handler,
// registered before its first report was read: what reading one needs must still be there then,
// although the statics made after that registration are gone (the memory they freed is handed
// out again here, written over, as the rest of the exit would).
TEST(SanitizerReportsDeathTest, AReportIsReadInAnExitHandlerRegisteredBeforeTheFirstRead)
{
    // A process of its own that has read no report before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The order inside matters: first the registration, then the first read. Exit handlers and
    // destructors of statics run in reverse order, so a static made by that first read would be
    // destroyed before the handler reads again. With the two swapped, the handler would run while
    // such a static still lived, and the test would show nothing.
    EXPECT_EXIT(
        {
            std::atexit([] {
                // Sixteen blocks of each of 256 sizes, 16 to 4096 bytes, make 4096 blocks or about
                // 8 MB. None is freed, so the allocator has to find other memory for each request
                // and takes up more of what was released. The 0xA5 bytes replace old contents that
                // might still look valid to a stale read.
                for (std::size_t size = 16; size <= 4096; size += 16)
                    for (int i = 0; i < 16; ++i)
                        std::memset(std::malloc(size), 0xA5, size);
                const auto fault = testsupport::classifyFault(kLibraryReport, kRoot, kBinary);
                const bool right = fault.owner == FaultOwner::Library
                    && fault.frame.find("gst_rmdemux_parse_mdpr") != std::string::npos
                    && fault.summary == "SUMMARY: AddressSanitizer: SEGV in __interceptor_strcmp";
                // _Exit runs no further handlers or destructors, so the process ends here with 0
                // for a right read and 3 for a wrong one. std::exit must not be called again from
                // a handler. A crash in the handler fails the test too, as it is no exit with code
                // 0.
                std::_Exit(right ? 0 : 3);
            });
            const auto first = testsupport::classifyFault(kLibraryReport, kRoot, kBinary);
            std::exit(first.owner == FaultOwner::Library ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

// A frame line far longer than a symbolizer writes (a megabyte) is read in one pass, without
// a recursion as deep as the line is long.
TEST(SanitizerReportsTest, AVeryLongFrameLineIsRead)
{
    // The position starts with 1 << 20 = 1,048,576 letters, and the module path stands behind
    // them, so the owner comes out right only when the line is searched to its end.
    const std::string report = "==22==ERROR: AddressSanitizer: SEGV on unknown address 0x0\n"
                               "    #0 0x7f11 in gst_something "
        + std::string(1 << 20, 'x') + " (/usr/lib/x86_64-linux-gnu/libgstx.so+0x1)\n";
    const auto fault = testsupport::classifyFault(report, kRoot, kBinary);
    EXPECT_EQ(fault.owner, FaultOwner::Library);
    // The frame keeps its indentation and loses only the newline: its size runs from "    #0" to
    // the end of the report, less that one byte. Equal sizes show that nothing was cut off.
    EXPECT_EQ(fault.frame.size(), report.size() - report.find("    #0") - 1);
}

}  // namespace
