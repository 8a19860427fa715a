// The helper's side of the wire (platform/media/internal/PlayerWire.h): runs one Pipeline for
// the file the app hands over, carries out its commands in order, answers each with a Position,
// reports what the pipeline says, shares frames through a sealed memfd one at a time and sends the
// sound within the app's credit (SoundSender). Its own thread reads the socket and the pipeline's
// events and sends the sound; frames go out from the streaming thread.
#pragma once

#include "platform/media/helper/Confinement.h"
#include "platform/media/helper/Pipeline.h"

#include <functional>

namespace media::helper {

struct ServiceOptions {
    int socket = -1;  // the app's SOCK_SEQPACKET socket
    int maxSide = 8192;
    // Run once the pipeline is made, before anything reads the file; what it says held is told
    // to the app (Confined) before the file is read.
    std::function<Confinement()> beforeReading;
};

// Waits for the app's Open, then serves until the app closes its end (0) or sends what the wire
// refuses (2); 1 when the pipeline cannot be made (the app hears why first).
int serve(const ServiceOptions& options);

}  // namespace media::helper
