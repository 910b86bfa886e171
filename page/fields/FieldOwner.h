// What a data field needs from the page object it draws into: its bitmap, its rectangle, whether
// a bitmap of that size fits the page's cap, its 4:3 flag, its selection mark and its visibility.
// The page object (TGrafika) owns the field and implements this, so the field code does not
// depend on the page model above it.
#pragma once

#include <QRect>

#include <cstdint>

class TBitmap32;

class FieldOwner {
public:
    // The object's bitmap, sized to its rectangle when FieldBitmapFits().
    virtual TBitmap32& FieldBitmap() = 0;
    // The object's inclusive rectangle on the page.
    virtual const QRect& FieldBounds() const = 0;
    // The top of the object's layer location, in page pixels.
    virtual double FieldTop() const = 0;
    virtual bool FieldBitmapFits() const = 0;
    virtual bool FieldAnamorphic() const = 0;
    virtual std::uint8_t FieldSelected() const = 0;
    // The object is drawn for the designer (edit marks on), not for air.
    virtual bool FieldEditMarks() const = 0;
    virtual void SetFieldVisible(bool visible) = 0;

protected:
    ~FieldOwner() = default;
};
