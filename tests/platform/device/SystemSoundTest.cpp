/*
 * Checks that system sounds and vibrations are logged in the order they were played, and that an
 * id is made only for a file that exists.
 */
#include "platform/device/SystemSound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace device {
namespace {

TEST(SystemSoundTest, PlaysAndVibrationsAreRecordedInOrder)
{
    SystemSound::resetForTesting();
    auto file = std::filesystem::temp_directory_path() / "orbalt-system-sound.caf";
    std::ofstream(file) << "sound";

    auto id = SystemSound::createSystemSoundID(file);
    ASSERT_TRUE(id.ok());
    EXPECT_GE(id.value(), 4096u);
    EXPECT_FALSE(SystemSound::createSystemSoundID(file.string() + ".missing").ok());

    SystemSound::playSystemSound(1007);
    SystemSound::vibrate();
    SystemSound::playSystemSound(id.value());
    SystemSound::disposeSystemSoundID(id.value());
    // The log below therefore has three entries, not four. The entry made before disposal keeps
    // its file, while 1007 and the vibration carry none.
    SystemSound::playSystemSound(id.value());  // disposed: ignored

    using P = SystemSound::Played;
    EXPECT_EQ(SystemSound::played(),
        (std::vector<P> { P { 1007, std::nullopt }, P { kSystemSoundID_Vibrate, std::nullopt },
            P { id.value(), file } }));
    std::filesystem::remove(file);
    SystemSound::resetForTesting();
}

}  // namespace
}  // namespace device
