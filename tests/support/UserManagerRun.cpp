/*
 * Reruns the current test in a second process of the same binary, started through a script, and
 * turns its exit code and output into this test's result. An environment variable holding the
 * test's name tells the rerun to go through its body.
 */
#include "tests/support/UserManagerRun.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace testsupport {
namespace {

constexpr const char* kAloneVariable = "ORBALT_USER_MANAGER_TEST_ALONE";

std::string currentTest()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

}  // namespace

bool runsUnderTheStandInUserManager()
{
    const char* alone = std::getenv(kAloneVariable);
    return alone && alone == currentTest();
}

void runUnderTheStandInUserManager(const std::string& standIn)
{
    // readlink adds no terminator, so one byte is kept for it.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const std::string test = currentTest();
    ScopedEnv alone(kAloneVariable, test);
    const ProcessResult run = runProcess({ ORBALT_SOURCE_DIR "/tests/support/with-user-manager.sh",
        standIn, self, "--gtest_filter=" + test });
    // A skipped test also exits with 0, so the output is searched too.
    if (run.exitCode == 77 || run.out.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Exit code 0 could also mean that the filter matched no test.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out << run.err;
}

}  // namespace testsupport
