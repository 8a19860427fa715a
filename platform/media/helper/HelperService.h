// The helper's side of the wire (platform/media/internal/PlayerWire.h): runs one Pipeline for
// the app, carries out its commands in order, answers each with a Position, reports what the
// pipeline says, and shares frames through a sealed memfd one at a time. Its own thread reads
// the socket and the pipeline's events; frames go out from the streaming thread.
#pragma once

#include "platform/media/helper/Pipeline.h"

#include <functional>

namespace media::helper {

struct ServiceOptions {
    int socket = -1;  // the app's SOCK_SEQPACKET socket
    Pipeline::Options pipeline;
    // Run once the pipeline is made, while the process has one thread (Confinement.h).
    std::function<void()> beforeOutput;
    // Run once the audio output is open, before anything reads the file.
    std::function<void()> beforeReading;
};

// Serves until the app closes its end (0) or sends what the wire refuses (2); 1 when the
// pipeline cannot be made (the app hears why first).
int serve(const ServiceOptions& options);

}  // namespace media::helper
