// Fault points inside FileManager::writeAtomically, so tests can fail each step of an atomic
// write and check that the target is never left half-written.
#pragma once

namespace foundation::internal {

enum class WriteStep { Create, Write, Sync, Rename };

class FileManagerTestApi {
public:
    // The next atomic write fails at `step` with `errnoValue`. At Write, half of the bytes are
    // written to the temporary file first, as a full disk would. One-shot; process-wide.
    static void failNextWrite(WriteStep step, int errnoValue);
    static void clearFaults();
    // Consumed by the writer: the errno to inject at `step`, or 0.
    static int takeFault(WriteStep step);
};

}  // namespace foundation::internal
