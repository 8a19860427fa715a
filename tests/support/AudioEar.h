// Hears what the device's audio player plays, as the clock plays it: the samples counted and the
// rate they came at.
#pragma once

#include "platform/device/AudioPlayer.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace testsupport {

class AudioEar : public device::AudioSink {
public:
    void audioPlayerDidPlay(const device::AudioPlayer&, std::span<const std::int16_t> samples,
        int sampleRate, int) override
    {
        heard += samples.size();
        rate = sampleRate;
    }
    std::size_t heard = 0;
    int rate = 0;
};

}  // namespace testsupport
