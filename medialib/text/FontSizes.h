// The sizes the style menus and the font size boxes offer, the same in every window.
#pragma once

#include <array>

namespace FontSizes {

// The "Border Size" and "Shadow Size" menus (and the editor's size popup): 1 to 20.
constexpr std::array<int, 15> Attribute {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20};

// What a font size box lists; the box stays editable for any other size.
constexpr std::array<int, 13> Box {12, 14, 16, 18, 20, 22, 24, 26, 36, 48, 72, 96, 120};

} // namespace FontSizes
