// One letter of a page's free text: its own cell on the page, its UTF-16 code unit and its own
// text style record. The page keeps its letters as a doubly linked list and owns them.
#pragma once

#include <QByteArray>
#include <QRect>

#include <array>
#include <cstdint>
#include <optional>

class TRaide {
public:
    TRaide() = default;
    TRaide(const TRaide&) = delete;
    TRaide& operator=(const TRaide&) = delete;

    QRect Rect {QPoint(0, 0), QPoint(0, 0)};   // cell, inclusive, unscrolled page pixels
    std::int32_t Line = 0;
    std::int32_t Reserved = 0;
    char16_t Char = 10;                        // 10 = line end
    std::array<std::uint8_t, 5> ReservedBytes {};
    // The letter's style as the tagged style record; none for line ends.
    std::optional<QByteArray> Attributes;
    std::uint8_t Selected = 0;
    TRaide* Next = nullptr;
    TRaide* Prev = nullptr;

    bool IsLineEnd() const { return Char == 10; }
};
