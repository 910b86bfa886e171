// What a video layer's control block holds when it is created, for both kinds of creator. Plain
// C++ without Qt, like the layout: the capture element in another program's graph includes it
// without linking the media library.
//
// Two kinds of program create layers, and the blocks they leave differ on purpose:
//  - Program: the control panel, the playout program and the editor (TMemoryLayer). They make a
//    layer ready for the compositor: FrameCount 4, full level with its fade step (-10, fading),
//    the names from the settings (defaults "Layer<n>" / "L<n>", and "Subtitle" / "S" for every
//    layer past the program layers (ProgramLayers), which is also created disabled) and the
//    ordinary sound device.
//  - CaptureElement: the video capture element (filters/core/OmbrixMap) creates only the layer it
//    is about to write to, when no program has made it yet. It knows no settings, so it names the
//    layer after its number and names the card's audio renderer, enables the layer whatever its
//    number, and leaves FrameCount and the level fields 0. FrameCount 0 is read as 4 by every
//    opener, and the first program to open the layer writes 4 into it; with LevelEnabled 0 the
//    level is not applied until a program sets it. The control panel names the output's sound
//    device in every layer it holds, this one too, once it runs.
// Everything else (the handshake's start, the output flags, position and text) is the same for
// both and written by the same code below.
#pragma once

#include "medialib/layers/LayerLayout.h"
#include "medialib/layers/ProgramLayers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace LayerDefaults {

enum class Creator { Program, CaptureElement };

// The handshake's start, the same for every creator: slot 1 on show and marked ready, slot 2 the
// next to be written, so the compositor shows a transparent slot until the first frame lands.
constexpr std::uint8_t InitialReadIndex = 1;
constexpr std::uint8_t InitialWriteIndex = 2;
constexpr int InitialReadySlot = 1;

// The sound devices each creator names (AudioDevice).
constexpr std::string_view ProgramAudioDevice = "Default DirectSound Device";
constexpr std::string_view CaptureElementAudioDevice = "Decklink Audio Render";

// The values of the fields where creators differ or the caller decides.
struct Values {
    std::uint16_t Width = LayerLayout::FrameWidth;
    std::uint16_t Height = LayerLayout::FrameHeight;
    std::uint8_t AspectRatio = 0;
    std::uint8_t LayerEnabled = 1;
    std::uint8_t FrameCount = 0;
    std::uint8_t Level = 0;
    std::int8_t LevelStep = 0;
    std::uint8_t LevelFading = 0;
    std::u16string LayerName;           // the default; a program replaces it by the setting's
    std::u16string ShortName;
    std::string_view AudioDevice;
};

inline std::u16string numbered(std::string_view text, int number)
{
    const std::string digits = std::to_string(number);
    std::u16string out(text.begin(), text.end());
    out.append(digits.begin(), digits.end());
    return out;
}

// The creation values of layer Number made by Who. The capture element always makes a
// 1920 x 1080 layer; a program passes the output's size and aspect flag.
inline Values For(Creator Who, int Number, int Width = LayerLayout::FrameWidth,
                  int Height = LayerLayout::FrameHeight, int AspectRatio = 0)
{
    Values v;
    if (Who == Creator::CaptureElement) {
        v.LayerName = numbered("Layer", Number);
        v.ShortName = numbered("L", Number);
        v.AudioDevice = CaptureElementAudioDevice;
        return v;   // 1920 x 1080, enabled, FrameCount and level fields 0
    }
    v.Width = std::uint16_t(Width);
    v.Height = std::uint16_t(Height);
    v.AspectRatio = std::uint8_t(AspectRatio);
    const bool programLayer = ProgramLayers::isValid(Number);
    v.LayerEnabled = programLayer ? 1 : 0;
    v.FrameCount = LayerLayout::SlotCount;
    v.Level = 255;
    v.LevelStep = -10;
    v.LevelFading = 1;
    v.LayerName = programLayer ? numbered("Layer", Number) : u"Subtitle";
    v.ShortName = programLayer ? numbered("L", Number) : u"S";
    v.AudioDevice = ProgramAudioDevice;
    return v;
}

namespace detail {

inline void putWord(std::uint8_t* block, int offset, std::uint16_t value)
{
    std::memcpy(block + offset, &value, 2);
}

inline void putWide(std::uint8_t* block, int lengthOffset, int charsOffset, int maxChars, const std::u16string& text)
{
    const std::size_t length = std::min<std::size_t>(text.size(), std::size_t(maxChars));
    std::memcpy(block + charsOffset, text.data(), length * 2);
    putWord(block, lengthOffset, std::uint16_t(length));
}

} // namespace detail

// Writes every field a creator sets into a block of LayerLayout::ControlBytes that no other
// process uses yet (the creator holds the layer's lock). The ring has four slots whatever
// FrameCount says, so the ready flags are the four at byte 1.
inline void Write(std::uint8_t* Block, const Values& V)
{
    namespace L = LayerLayout;
    Block[L::OnAir] = 0;
    for (int i = 0; i < L::SlotCount; ++i)
        Block[L::SlotReady + i] = i == InitialReadySlot ? 1 : 0;
    Block[L::ReadIndex] = InitialReadIndex;
    Block[L::WriteIndex] = InitialWriteIndex;
    Block[L::GpiOutputDisabled] = 0;
    Block[L::AlphaOutput] = 1;
    Block[L::OutputDisabled] = 0;
    Block[L::LayerEnabled] = V.LayerEnabled;
    Block[L::Flag11] = 0;
    std::memset(Block + L::X, 0, 4);
    std::memset(Block + L::Y, 0, 4);
    detail::putWord(Block, L::Width, V.Width);
    detail::putWord(Block, L::Height, V.Height);
    Block[L::AspectRatio] = V.AspectRatio;
    Block[L::LevelEnabled] = 0;
    Block[L::Level] = V.Level;
    Block[L::LevelStep] = std::uint8_t(V.LevelStep);
    Block[L::LevelFading] = V.LevelFading;
    detail::putWide(Block, L::ShortNameLength, L::ShortNameChars, L::ShortNameMax, V.ShortName);
    detail::putWide(Block, L::LayerNameLength, L::LayerNameChars, L::LayerNameMax, V.LayerName);
    Block[L::FrameCount] = V.FrameCount;
    const std::size_t device = std::min<std::size_t>(V.AudioDevice.size(), L::AudioDeviceMax);
    Block[L::AudioDeviceLength] = std::uint8_t(device);
    std::memcpy(Block + L::AudioDeviceChars, V.AudioDevice.data(), device);
    detail::putWord(Block, L::TextLength, 0);
}

} // namespace LayerDefaults
