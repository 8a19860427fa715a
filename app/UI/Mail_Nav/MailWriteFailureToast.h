// A draft or a Sent copy the server did not take is told to the user in a toast over the key
// window, whichever screen is up: the composer is gone by then, and the account may be closed.
// Main thread only.
#pragma once

namespace mailwrites {

// Starts telling; later calls change nothing.
void installFailureToast();

// The toast's text for an append of a message with `flags`.
[[nodiscard]] const char* failureText(int flags);

}  // namespace mailwrites
