// Whose fault a helper's sanitizer report names, on reports as the runtimes write them: a library
// crashed in its own code or through an intercepted C call, a library's assertion, our code's
// bad access and our undefined behaviour, and the reports that name no one.
#include "tests/support/SanitizerReports.h"

#include <gtest/gtest.h>

namespace {

using testsupport::FaultOwner;

constexpr const char* kRoot = "/work/orbalt";
constexpr const char* kBinary = "orbalt-media-helper";

TEST(SanitizerReportsTest, TheFirstFrameOutsideTheRuntimeDecides)
{
    struct Case {
        const char* name;
        const char* report;
        FaultOwner owner;
        const char* frame;  // part of the deciding frame
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fault = testsupport::classifyFault(c.report, kRoot, kBinary);
        EXPECT_EQ(fault.owner, c.owner);
        EXPECT_NE(fault.frame.find(c.frame), std::string::npos) << fault.frame;
    }
    EXPECT_EQ(testsupport::classifyFault("", kRoot, kBinary).owner, FaultOwner::None);
}

}  // namespace
