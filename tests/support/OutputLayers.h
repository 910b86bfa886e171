// The program layers of a test that plays the playout program or the editor: the test holds them
// as the control panel would, so the window under test opens them and starts no control panel:
//     ASSERT_TRUE(openOutputLayers(720, 576));
//     for (auto& layer : OutputLayers)
//         layer->SetOnAir(0);
// CloseOutputLayers() lets them go again.
#pragma once

#include "medialib/layers/LayerLayout.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A pixel (0xAARRGGBB) of the frame the layer's producer wrote last, not the one shown now.
inline std::uint32_t lastWrittenPixel(const TMemoryLayer& Layer, int X, int Y)
{
    const int count = std::max<int>(1, Layer.GetFrameCount());
    const int index = (Layer.GetWriteIndex() + count - 1) % count;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, Layer.FrameAddress(index) + std::size_t(Y) * LayerLayout::RowStride + std::size_t(X) * 4, 4);
    return pixel;
}

} // namespace ombrix::test
