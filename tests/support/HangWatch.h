// A test that has run far longer than any test should is stuck. ctest's time-out would kill it
// without a word; before that, the watch prints which test it is and every thread's stack (through
// gdb, when the machine has it), then aborts, so that the fatal-signal handler still takes the
// test world away and the run says where it hung.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace ombrix::test {

class HangWatch : public ::testing::EmptyTestEventListener {
public:
    explicit HangWatch(std::chrono::seconds Limit);
    ~HangWatch() override;
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    void OnTestStart(const ::testing::TestInfo& Test) override;
    void OnTestEnd(const ::testing::TestInfo& Test) override;
    // What the two above do, by name: a test named Test starts now, or the test running ends.
    void Started(const std::string& Test);
    void Ended();

    // The limit a test binary runs with: OMBRIX_TEST_HANG_SECONDS, or a little less than the
    // shortest ctest time-out, so the watch speaks first. 0 turns the watch off.
    static std::chrono::seconds ConfiguredLimit();

private:
    // Read by the watching thread, which is never joined (it may outlive this listener at the
    // program's exit): it lives as long as the program and is never freed.
    struct State;
    State* state_;
    bool watching_ = false;
};

} // namespace ombrix::test
