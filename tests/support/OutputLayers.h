// The program layers of a test that plays the playout program or the editor: the test holds them
// as the control panel would, so the window under test opens them and starts no control panel:
//     ASSERT_TRUE(openOutputLayers(720, 576));
//     for (auto& layer : OutputLayers)
//         layer->SetOnAir(0);
// CloseOutputLayers() lets them go again.
#pragma once

#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ombrix::test {

// Creates (or opens) the program layers 0..ProgramLayers::Count-1 at Width x Height into
// OutputLayers; fails naming each layer that did not open, with its error.
inline ::testing::AssertionResult openOutputLayers(int Width, int Height)
{
    std::string failed;
    for (int n = 0; n < ProgramLayers::Count; ++n) {
        auto& layer = OutputLayers[std::size_t(n)];
        layer = TMemoryLayer::CreateOrOpen(Width, Height, 0, QStringLiteral("OmbrixMap"), std::uint8_t(n));
        if (!layer || !layer->IsValid())
            failed += "layer " + std::to_string(n) + " did not open"
                      + (layer ? ": " + layer->LastError().toStdString() : std::string()) + "; ";
    }
    if (!failed.empty())
        return ::testing::AssertionFailure() << failed;
    return ::testing::AssertionSuccess();
}

} // namespace ombrix::test
