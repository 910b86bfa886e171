// The byte layout of a video layer: the ring of four 1920 x 1080 slots and the offsets of the
// 4096-byte control block. Plain constants, no Qt: the capture element in another program's
// graph reads the same layout.
#pragma once

#include <cstddef>

namespace LayerLayout {
constexpr int FrameWidth = 1920;
constexpr int FrameHeight = 1080;
constexpr int RowStride = FrameWidth * 4;                       // 7680 bytes
constexpr std::size_t SlotBytes = std::size_t(RowStride) * FrameHeight; // 8294400
constexpr int SlotCount = 4;
constexpr std::size_t RingBytes = SlotBytes * SlotCount;        // 33177600
constexpr std::size_t ControlBytes = 4096;

// Control block offsets.
constexpr int OnAir = 0;
constexpr int SlotReady = 1;            // 1 + (i mod FrameCount)
constexpr int ReadIndex = 5;
constexpr int WriteIndex = 6;
constexpr int GpiOutputDisabled = 7;
constexpr int AlphaOutput = 8;
constexpr int OutputDisabled = 9;
constexpr int LayerEnabled = 10;
constexpr int Flag11 = 11;
constexpr int X = 12;                   // int32
constexpr int Y = 16;                   // int32
constexpr int Width = 20;               // uint16
constexpr int Height = 22;              // uint16
constexpr int AspectRatio = 24;
constexpr int LevelEnabled = 26;
constexpr int Level = 27;
constexpr int LevelStep = 28;           // int8
constexpr int LevelFading = 29;
constexpr int ShortNameLength = 30;     // uint16, at most 4
constexpr int ShortNameChars = 32;      // UTF-16
constexpr int ShortNameMax = 4;
constexpr int LayerNameLength = 40;     // uint16, at most 29
constexpr int LayerNameChars = 42;      // UTF-16
constexpr int LayerNameMax = 29;
constexpr int FrameCount = 100;
constexpr int SlotReadyHigh = 101;      // ready flags when FrameCount is 5 or more
constexpr int AudioDeviceLength = 1000;
constexpr int AudioDeviceChars = 1001;  // ANSI
constexpr int AudioDeviceMax = 255;
constexpr int TextLength = 1400;        // uint16, at most 599
constexpr int TextChars = 1402;         // UTF-16
constexpr int TextMax = 599;
} // namespace LayerLayout
