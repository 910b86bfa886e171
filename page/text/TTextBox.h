// The text picture of a data field: the field's value passed through its format mask and text
// function ("upper(", "lower(", "proper(", "word("), split into paragraphs at CR LF, wrapped into
// lines that fit the box, drawn letter by letter in a styled font with inline colour and picture
// tags, each line placed left, centred or right by its inked extent, and the block aligned
// vertically. Kerning is fixed or computed per paragraph so the line just fits ("Auto"). With the
// mask "^mm:ss" digits, spaces and no-break spaces all advance by the width of "8", so a running
// time does not jitter.
//
// The box is itself the bitmap it renders into. Its own setters mark it for a redraw; Render
// redraws only when marked. Threads that refresh the same box hold Lock around setting and
// rendering; nothing here locks by itself. Drawing needs a QGuiApplication (fonts).
#pragma once

#include "medialib/text/TNewFontDialog.h"
#include "page/text/FormatMask.h"
#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>

struct TTextTagTable;

class TTextBox : public TBitmap32 {
public:
    enum TextFunctions : std::uint8_t { NoFunction = 0, Upper = 1, Lower = 2, Proper = 3, Word = 4 };
    // Horizontal: 0 left, 1 centre, 2 right, 3 none. Vertical: 0 top, 1 centre, 2 bottom, 3 none.

    explicit TTextBox(bool Narrow = false);
    ~TTextBox();
    TTextBox(const TTextBox&) = delete;
    TTextBox& operator=(const TTextBox&) = delete;

    // Style change handler: marks the box dirty when the formatted text is not empty.
    void TextBoxChange();

    // Negative sizes become 0; an unchanged size does nothing and answers false. Hides the
    // bitmap's own SetSize so a new size always reaches the box.
    bool SetSize(int W, int H);

    void SetText(const QString& Text);
    // The mask is kept in the ANSI code page, as page files store it.
    void SetFormat(const QByteArray& Mask);
    void SetFormat(const QString& Mask);
    // Across the box, as page files store it.
    enum HorizontalAlign : std::uint8_t { AlignLeft = 0, AlignCentre = 1, AlignRight = 2, AlignNone = 3 };
    // Down the box. The field offers these to the user in another order, none first, and converts.
    enum VerticalAlign : std::uint8_t { AlignTop = 0, AlignMiddle = 1, AlignBottom = 2, AlignNoVertical = 3 };
    void SetAlignment(std::uint8_t Value);
    void SetVerticalAlignment(std::uint8_t Value);
    void SetWordWrap(bool Value);
    void SetLeading(std::int32_t Value);
    void SetKerning(std::int32_t Value);
    void SetAutoKerning(bool Value);
    void SetNarrow(bool Value);
    // Drawn for the designer: an inline picture that cannot be loaded shows the loader's failure
    // picture. Otherwise (air) it is left out and named in the log once for this box.
    void SetForDesigner(bool Value) { ForDesigner_ = Value; }
    // Forces the next Render to draw.
    void SetDirty(bool Value) { Dirty_ = Value; }

    // Mask and text function applied to Text.
    QString FormatText(const QString& Text) const;
    // True when no inline tag is recognised at any position of Text.
    static bool HasNoCodes(const QString& Text);
    static bool HasNoCodes(const TTextTagTable& Table, const QString& Text);

    // Redraws when marked dirty (or when MaxChars > 0, which shows only the first MaxChars
    // characters of the formatted text); answers whether it drew.
    bool Render(int MaxChars = 0);

    const QString& Text() const { return Text_; }
    bool PlainText() const { return PlainText_; }
    const QByteArray& Format() const { return Format_; }
    TFormatKind FormatKind() const { return FormatKind_; }
    std::uint8_t TextFunction() const { return TextFunction_; }
    bool TimeMask() const { return TimeMask_; }
    std::uint8_t Alignment() const { return Alignment_; }
    std::uint8_t VerticalAlignment() const { return VerticalAlignment_; }
    bool Narrow() const { return Narrow_; }
    bool WordWrap() const { return WordWrap_; }
    std::int32_t Leading() const { return Leading_; }
    std::int32_t Kerning() const { return Kerning_; }
    bool AutoKerning() const { return AutoKerning_; }
    // Word wrap as layout uses it: off while AutoKerning is on.
    bool EffectiveWordWrap() const { return WordWrap_ && !AutoKerning_; }
    TNewFontDialog& Style() { return *Style_; }
    const TNewFontDialog& Style() const { return *Style_; }
    // The lines of the last paragraph drawn, as laid out (tags still in them).
    const QStringList& Lines() const { return Lines_; }
    std::int32_t LineCount() const { return LineCount_; }
    bool Dirty() const { return Dirty_; }

    // Held by whoever sets and renders the box from more than one thread.
    std::recursive_mutex Lock;

private:
    struct RenderState;
    void drawParagraph(RenderState& state, const QString& paragraph, bool tagged);
    int fitPlain(RenderState& state, QStringView text) const;
    int fitTagged(RenderState& state, QStringView text) const;
    void buildLines(RenderState& state, const QString& paragraph, bool tagged);
    int autoKerning(RenderState& state, const QString& paragraph, bool tagged) const;
    void drawLine(RenderState& state, const QString& line, bool tagged, int kerning);
    void placeLine(RenderState& state);
    void alignVertically();

    QString Text_;
    bool PlainText_ = true;
    QByteArray Format_;
    QString FormatWide_;
    TFormatKind FormatKind_ = TFormatKind::None;
    std::uint8_t TextFunction_ = NoFunction;
    bool TimeMask_ = false;
    std::uint8_t Alignment_ = 0;
    std::uint8_t VerticalAlignment_ = AlignNoVertical;
    bool Narrow_ = false;
    bool WordWrap_ = true;
    std::int32_t Leading_ = 0;
    std::int32_t Kerning_ = 0;
    bool AutoKerning_ = false;
    std::unique_ptr<TNewFontDialog> Style_;
    QStringList Lines_;
    std::int32_t LineCount_ = 0;
    bool Dirty_ = false;
    bool ForDesigner_ = false;
    QSet<QString> notLoaded_;   // inline pictures already named in the log
};
