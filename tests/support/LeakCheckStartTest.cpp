// In sanitizer builds the test programs leave library constructors unchecked: what the program
// itself allocates from main on must be checked again.
#include <gtest/gtest.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

constexpr std::uintptr_t kMask = 0x5a5a5a5a5a5a5a5a;

// The block's address, masked so that no word the leak check scans points at it.
[[gnu::noinline]] std::uintptr_t allocateHidden()
{
    return reinterpret_cast<std::uintptr_t>(new char[40]) ^ kMask;
}

TEST(LeakCheckStartTest, WhatTheProgramDropsIsFound)
{
    std::uintptr_t hidden = allocateHidden();
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
    // Freed, so the check at exit finds nothing.
    delete[] reinterpret_cast<char*>(hidden ^ kMask);
}

}  // namespace
#endif
