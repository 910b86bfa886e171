// A text style: a font, eight colours (top and bottom of the character cell's background, the
// character face, the border and the shadow), border and shadow sizes and four drawing
// attributes; its tagged binary record (embedded per character and field in page files) and its
// "Font" element of set-up files. The style data needs no QApplication and is used on player
// threads; only Execute and ListCharSets, which ask the font system, belong on the GUI thread.
#pragma once

#include "medialib/text/TColor32.h"
#include "medialib/text/TFont.h"

#include <QByteArray>
#include <QFlags>
#include <QStringList>

#include <array>
#include <cstdint>

class QBuffer;
class QDomElement;
class QIODevice;
class QWidget;

// Drawing attributes of a style, stored as one byte.
enum class TAtributas : std::uint8_t {
    Shadow = 1, // one shadow copy offset by ShadowSize
    Block = 2,  // a block of shadow copies at offsets ShadowSize down to 1
    Border = 4,
    Solid = 8,
};
using TAtributai = QFlags<TAtributas>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TAtributai)

class TNewFontDialog {
public:
    TNewFontDialog();
    ~TNewFontDialog();
    TNewFontDialog(const TNewFontDialog&) = delete;
    TNewFontDialog& operator=(const TNewFontDialog&) = delete;

    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }

    TAtributai Attributes() const { return attributes_; }
    void SetAttributes(TAtributai value);
    std::uint8_t BorderSize() const { return borderSize_; }
    void SetBorderSize(std::uint8_t value);
    std::uint8_t ShadowSize() const { return shadowSize_; }
    void SetShadowSize(std::uint8_t value);

    TColor32& ColorBackgroundT() { return colorBackgroundT_; }
    TColor32& ColorBackgroundB() { return colorBackgroundB_; }
    TColor32& ColorForegroundT() { return colorForegroundT_; }
    TColor32& ColorForegroundB() { return colorForegroundB_; }
    TColor32& ColorBorder() { return colorBorder_; }
    TColor32& ColorBorderB() { return colorBorderB_; }
    TColor32& ColorShadow() { return colorShadow_; }
    TColor32& ColorShadowB() { return colorShadowB_; }
    const TColor32& ColorBackgroundT() const { return colorBackgroundT_; }
    const TColor32& ColorBackgroundB() const { return colorBackgroundB_; }
    const TColor32& ColorForegroundT() const { return colorForegroundT_; }
    const TColor32& ColorForegroundB() const { return colorForegroundB_; }
    const TColor32& ColorBorder() const { return colorBorder_; }
    const TColor32& ColorBorderB() const { return colorBorderB_; }
    const TColor32& ColorShadow() const { return colorShadow_; }
    const TColor32& ColorShadowB() const { return colorShadowB_; }

    // Character-set numbers (decimal text) the current face offers; filled by ListCharSets.
    QStringList& CharSet() { return charSet_; }
    const QStringList& CharSet() const { return charSet_; }

    // The one handler for every change of the style, its font or its colours; the sender is the
    // object that changed.
    void SetOnChange(TNotifyEvent handler);
    // Called when the user presses Apply in the font dialog (see Execute).
    TNotifyEvent OnApply;

    // True when both styles write the same record.
    bool SameAs(const TNewFontDialog& other) const;
    // Makes this style equal to source (nothing when null or already the same); the style's own
    // handler is called once at the end, the font's and colours' handlers for each change.
    void AssignStyle(const TNewFontDialog* source);
    // True when the style's font and font agree in size, style, name, character set and colour.
    bool SameFont(const TFont& font) const;

    // The tagged record.
    QByteArray SaveToBytes() const;
    // The style's identity for caches: the record's fields with the font name as it is rather than
    // in the ANSI bytes a file holds, so drawing a glyph needs no code-page lookup and names the
    // code page cannot spell stay apart.
    QByteArray CacheKey() const;
    // Empties the buffer (opening it when closed), writes the record and leaves the position at 0.
    void SaveToStream(QBuffer& stream) const;
    // Reads a record from the start of data: every field found is applied, absent ones keep
    // their value. Returns the offset of the end of the furthest field read, never past the end
    // of data; 0 when no field was found.
    int LoadFromBytes(const QByteArray& data);
    // The same from a device, read from its start; the position is left at 0. A null or
    // unreadable device gives 0 and changes nothing.
    int LoadFromStream(QIODevice* stream);

    // Adds the "Font" element to parent.
    void SaveToXML(QDomElement& parent) const;
    // Reads the children of a "Font" element; absent items keep their value. A value that is
    // not a number in its range is skipped: the result is then false and error names the first.
    bool LoadFromXML(const QDomElement& fontElement, QString* error = nullptr);

    // Fills CharSet from the installed faces of the font's name (its substitute where the system
    // maps the name to a metric-compatible face). Needs a QGuiApplication; without one the list
    // stays empty.
    void ListCharSets();

    // Shows the font dialog on the style's font (scalable faces only, with an Apply button that
    // takes the shown font and calls OnApply). True when the user pressed OK; the chosen face,
    // size and style bits are then in Font.
    bool Execute(QWidget* parent = nullptr);

private:
    QByteArray recordBytes(const QByteArray& name) const;
    // The colours in record order: C0-C3 (tops), then A0-A3 (bottoms).
    std::array<TColor32*, 8> recordColors();
    std::array<const TColor32*, 8> recordColors() const;
    void fireChange();

    TFont font_;
    TAtributai attributes_ = TAtributas::Border;
    std::uint8_t borderSize_ = 3;
    std::uint8_t shadowSize_ = 0;
    TColor32 colorBackgroundT_ {0, 0, 0, 128};
    TColor32 colorBackgroundB_ {0, 0, 0, 128};
    TColor32 colorForegroundT_ {255, 255, 255, 255};
    TColor32 colorForegroundB_ {255, 255, 255, 255};
    TColor32 colorBorder_ {0, 0, 0, 255};
    TColor32 colorBorderB_ {0, 0, 0, 255};
    TColor32 colorShadow_ {0, 0, 0, 255};
    TColor32 colorShadowB_ {0, 0, 0, 255};
    QStringList charSet_;
    TNotifyEvent onChange_;
};
