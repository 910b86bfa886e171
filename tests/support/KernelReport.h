// Says in a test's output, and in its XML report, which vector kernels it checked and which this
// machine (or this build) does not offer: a check of a kernel the processor lacks passes without
// running it, and a run on such a machine must not read as if it had been checked.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ombrix::test {

// kernels: a table of entries with a name; offered(entry) is true when the kernel is built and
// this processor supports it.
template <typename Kernels, typename Offered> void reportKernels(const Kernels& kernels, Offered offered)
{
    std::string checked;
    std::string lacking;
    for (const auto& kernel : kernels) {
        std::string& list = offered(kernel) ? checked : lacking;
        list += (list.empty() ? "" : " ") + std::string(kernel.name);
    }
    if (checked.empty())
        checked = "none";
    if (lacking.empty())
        lacking = "none";
    ::testing::Test::RecordProperty("kernels_checked", checked);
    ::testing::Test::RecordProperty("kernels_not_on_this_machine", lacking);
    std::printf("[ KERNELS  ] checked: %s; not on this machine: %s\n", checked.c_str(), lacking.c_str());
    std::fflush(stdout);
}

} // namespace ombrix::test
