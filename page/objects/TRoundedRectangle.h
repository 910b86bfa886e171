// A rectangle with rounded corners, an optional edge ring and a two-colour fill, the content of a
// page object. Its whole state is one 20-byte block, which is also its body in a page file:
//   0 colour 1, 4 colour 2, 8 edge colour (ARGB, alpha in the top byte), 12 corner radius (0 or
//   5-90), 13 edge width, 14 radial (0 linear, 1 radial), 15 angle (uint16 degrees), 17 3 x 0.
// Fill angles are degrees counter-clockwise with y up: 0 puts colour 1 at the left, 270 at the top.
// The rectangle paints the bitmap of its page object, which it does not own.
#pragma once

#include "medialib/text/TColor32.h"
#include "platform/graphics/TBitmap32.h"

#include <QByteArray>

#include <cstdint>

class TRoundedRectangle {
public:
    static constexpr int BlockSize = 20;

    explicit TRoundedRectangle(TBitmap32* bitmap = nullptr);
    ~TRoundedRectangle();
    TRoundedRectangle(const TRoundedRectangle&) = delete;
    TRoundedRectangle& operator=(const TRoundedRectangle&) = delete;

    // The 20-byte block as stored.
    const QByteArray& Block() const { return block_; }
    // Takes the first 20 bytes of a stored body as the block (no OnChange: a copy, not an
    // edit). A body shorter than 20 bytes is refused and the block kept.
    bool LoadFromBytes(const QByteArray& body);

    TBitmap32* Bitmap() const { return bitmap_; }
    void SetBitmap(TBitmap32* bitmap) { bitmap_ = bitmap; }

    // Every setter fires OnChange only when the stored value changes.
    Color32 GetColour1() const;
    void SetColour1(Color32 value);
    Color32 GetColour2() const;
    void SetColour2(Color32 value);
    Color32 GetEdgeColour() const;
    void SetEdgeColour(Color32 value);
    // Values below 5 are stored as 0 (square corners), above 90 as 90.
    int GetCornerRadius() const;
    void SetCornerRadius(int value);
    std::uint8_t GetEdgeWidth() const;
    void SetEdgeWidth(std::uint8_t value);
    std::uint8_t GetRadial() const;
    void SetRadial(std::uint8_t value);
    std::uint16_t GetAngle() const;
    void SetAngle(std::uint16_t value);

    // Repaints the whole bitmap: cleared to transparent, then the edge ring and the fill.
    void Draw();

    TNotifyEvent OnChange;

private:
    std::uint32_t readU32(int offset) const;
    void writeU32(int offset, std::uint32_t value);
    void changed();

    QByteArray block_;
    TBitmap32* bitmap_ = nullptr;
};
