/*
 * Checks the functions that report device facts, hash strings and ask for push notifications. The
 * screen scale provider and the shared push registry outlive a single test, so the fixtures clear
 * them in TearDown. Facts that differ between machines are checked by shape and by giving the same
 * answer twice, not by value. The push test runs the whole path: it sets a delegate on the
 * registry, registers, drives the clock and then reads what both recorded.
 */
#include "app/Categories/DeviceEX.h"

#include "platform/device/PushRegistry.h"
#include "platform/foundation/RunLoop.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DeviceEXTest : public testing::Test {
protected:
    // Runs after a failed assertion too, so the next test starts without a provider, as the first
    // checks of ScreenScale require.
    void TearDown() override { setScreenScaleProvider(nullptr); }
};

TEST_F(DeviceEXTest, ScreenScale)
{
    EXPECT_FALSE(isRetinaScreen());
    EXPECT_EQ(screenScale(), 1.0);
    // Floats just above 2.0 are 2^-22 apart, so 2 + 2^-24 rounds to 2.0 in single precision and
    // counts as retina, while 2 + 2^-22 does not. screenScale must still return the full double.
    struct Case {
        double scale;
        bool retina;
    } cases[] = { { 2.0, true }, { 3.0, false }, { 1.0, false },
        { 2.0 + std::ldexp(1.0, -24), true }, { 2.0 + std::ldexp(1.0, -22), false } };
    for (const Case& c : cases) {
        setScreenScaleProvider([s = c.scale] { return std::optional<double>(s); });
        EXPECT_EQ(isRetinaScreen(), c.retina) << c.scale;
        EXPECT_EQ(screenScale(), c.scale);
    }
    // A provider that has no answer counts the same as no provider: scale 1.0, not retina.
    setScreenScaleProvider([] { return std::optional<double>(); });
    EXPECT_FALSE(isRetinaScreen());
    EXPECT_EQ(screenScale(), 1.0);
}

TEST_F(DeviceEXTest, Sha1)
{
    EXPECT_EQ(sha1ForString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Empty text gives no hash at all, not the digest of zero bytes.
    EXPECT_EQ(sha1ForString(""), std::nullopt);
}

TEST_F(DeviceEXTest, DeviceFacts)
{
    EXPECT_GT(systemMajorVersion(), 0);
    EXPECT_GT(availableMemory(), 0);
    // The address is optional. When there is one it has six pairs of digits and five colons, 6 * 2
    // + 5 = 17, with the colons at 2, 5, 8, 11 and 14.
    if (auto mac = macaddress()) {
        ASSERT_EQ(mac->size(), 17u);
        for (std::size_t i = 2; i < 17; i += 3)
            EXPECT_EQ((*mac)[i], ':');
        EXPECT_EQ(*mac, [&] {
            std::string up = *mac;
            // The cast matters: toupper is undefined for a negative char.
            for (char& c : up)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            return up;
        }());
    }
    auto id = uniqueDeviceIdentifier();
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 40u);
    EXPECT_EQ(uniqueDeviceIdentifier(), id);
    auto global = uniqueGlobalDeviceIdentifier();
    ASSERT_TRUE(global);
    EXPECT_TRUE(global->size() == 36u || global->size() == 40u) << *global;
    EXPECT_EQ(uniqueGlobalDeviceIdentifier(), global);
}

class RecordingDelegate : public device::PushRegistryDelegate {
public:
    void didRegisterUserNotificationSettings(unsigned t) override { types = t; }
    void didFailToRegisterForRemoteNotifications(const foundation::Error&) override { ++failures; }
    unsigned types = 0;
    int failures = 0;
};

class PushRegistrationTest : public categories_test::ChinaTimeTest {
protected:
    void TearDown() override
    {
        device::PushRegistry::resetShared();
        ChinaTimeTest::TearDown();
    }
};

TEST_F(PushRegistrationTest, RegistersBadgeSoundAndAlertThroughTheRegistry)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto registry = device::PushRegistry::shared();
    registry->setDelegate(delegate);
    registerForRemoteNotification();
    clock_->runUntilIdle();
    // 7 is 1 + 2 + 4, the bits for badge, sound and alert together.
    EXPECT_EQ(registry->currentUserNotificationSettings(), 7u);
    EXPECT_EQ(delegate->types, 7u);
    // No push service on this machine: the registration fails, as on a device without one.
    EXPECT_EQ(delegate->failures, 1);
}

}  // namespace
