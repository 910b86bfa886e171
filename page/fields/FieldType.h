// A data field: the page object of kind 5 whose text and picture come from a data source or the
// clock and which can enter and leave with an effect. The field is itself the bitmap of its composed
// picture; its text, format, alignment, spacing and style live in the text box it owns.
//
// The body stream is what the page file stores after the object header. Reading is all or nothing:
// the body is parsed completely before anything is applied, so a cut or corrupt body answers false
// and leaves the field as it was. An older body without the effect tail keeps the current values of
// the missing settings.
#pragma once

#include "page/fields/FieldOwner.h"
#include "page/text/TTextBox.h"
#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

struct FieldEffectStep;
class TNewFontDialog;
class TTGASource;

class FieldType : public TBitmap32 {
public:
    // Type in the low nibble of Mode.
    enum FieldKind : std::uint8_t { ftText = 0, ftNumeric = 1, ftChat = 2, ftSearchDBase = 3, ftStaticData = 4 };
    static constexpr std::uint8_t ModeTypeMask = 0x0F;
    static constexpr std::uint8_t ModeLoop = 0x10;
    static constexpr int ModeMotionShift = 6;
    // How the text moves: the two top bits of Mode, read by Motion().
    enum FieldMotion : int { MotionStatic = 0, MotionRoll = 1, MotionCrawl = 2 };
    // The mode bytes from which a field rolls, crawls, and crawls in a loop: the loop was once the
    // motion value 3, which older pages still hold.
    static constexpr std::uint8_t ModeRoll = MotionRoll << ModeMotionShift;
    static constexpr std::uint8_t ModeCrawl = MotionCrawl << ModeMotionShift;
    static constexpr std::uint8_t ModeCrawlLoop = 3 << ModeMotionShift;
    // Where the text sits down the field, in the order its dialogs and the players use.
    enum FieldVerticalAlign : std::uint8_t { VAlignNone = 0, VAlignTop = 1, VAlignCentre = 2, VAlignBottom = 3 };
    static constexpr std::int32_t Wait = 2147483647;    // show time without an out effect
    static constexpr std::int32_t ChatShowTime = 25;

    // The text box takes the owner's narrow flag and size; without an owner (tests, scratch
    // fields) it is wide and empty.
    explicit FieldType(FieldOwner* owner);
    ~FieldType();
    FieldType(const FieldType&) = delete;
    FieldType& operator=(const FieldType&) = delete;

    // Settings kept by the field itself.
    QByteArray Name = "NewField";
    std::uint8_t Mode = 0;
    QByteArray Source;
    std::uint8_t PictureFit = 0;                        // 0 none, 1 centre, 2 tile, 3 stretch
    QByteArray PictureSource;
    QByteArray SeparationImage;
    std::uint8_t ActivePage = 0;                        // settings dialog: 0 text, 1 picture
    std::uint8_t ShowName = 1;
    std::uint8_t Direction = 1;                         // 0 left, 1 right, 2 up, 3 down
    std::uint8_t Locked = 0;
    QByteArray PictureValue;
    std::uint8_t TextVisible = 1;
    std::uint8_t PictureVisible = 0;
    std::uint8_t Speed = 2;                             // index 0..9
    std::uint16_t RecordNumber = 1;
    std::int32_t ShowTime = Wait;
    QByteArray InEffect = "Cut";
    std::int32_t InSpeed = -1;
    QByteArray OutEffect = "Off";
    std::int32_t OutSpeed = -1;
    std::int32_t StartTime = 0;

    int Type() const { return Mode & ModeTypeMask; }

    // Run-time state, never stored.
    std::int32_t FrameCount = 0;
    std::int32_t EffectStartTime = Wait;
    std::int32_t EffectShowTime = Wait;
    std::uint8_t EffectActive = 0;
    std::uint8_t ValuePending = 0;
    std::uint8_t RestartPending = 0;
    // Value provider asked once per frame for the field's text (in/out).
    std::function<void(FieldType* field, QString& text)> OnGetValue;
    std::int32_t TypedChars = -1;
    // Frames a second of the output the field goes to, for the frames ("FF") of its time codes;
    // the player sets it from the output's display mode.
    int FramesPerSecond = 25;
    TBitmap32 StripBitmap {10, 10};
    QStringList RollLines;
    std::int32_t LinesShown = 0;
    QString LastLoadedText;
    std::unique_ptr<TTGASource> PictureSequence;
    // A rolling field's playback position, kept for the animated page player.
    QStringList RollQueue;
    std::int32_t RollLine = 0;
    std::int32_t RollOffset = 0;
    std::int16_t RollStep = 0;
    bool RollStarted = false;
    // The crawl player's text stream.
    QByteArray ScratchStream;

    // The full picture an effect reveals or hides, created on first use.
    TBitmap32& SavedPicture();

    TTextBox& TextBox() { return *textBox_; }
    const TTextBox& TextBox() const { return *textBox_; }
    FieldOwner* Owner() const { return owner_; }

    TNewFontDialog& GetFontDialog();
    const TNewFontDialog& GetFontDialog() const;
    // 0 left, 1 centre, 2 right; anything else is 3 "none".
    std::uint8_t GetAlignment() const;
    void SetAlignment(std::uint8_t value);
    // 1 top, 2 centre, 3 bottom; anything else is 0 "none".
    std::uint8_t GetVerticalAlignment() const;
    void SetVerticalAlignment(std::uint8_t value);
    std::int32_t GetLeading() const;
    void SetLeading(std::int32_t value);
    std::int32_t GetKerning() const;
    void SetKerning(std::int32_t value);
    // Reads false while AutoKerning is on.
    bool GetWordWrap() const;
    void SetWordWrap(bool value);
    bool GetAutoKerning() const;
    void SetAutoKerning(bool value);
    QString GetFormat() const;
    void SetFormat(const QString& mask);
    const QString& GetText() const;
    void SetText(const QString& text);

    // Assigns only a different value.
    void SetPictureValue(const QByteArray& name);
    void SetEffectActive(bool on) { EffectActive = on ? 1 : 0; }

    // The editor's marks into the owner's bitmap: a diagonal in green (selected) or navy with a
    // white dash over it, and the name on a black box when ShowName is set. Needs a
    // QGuiApplication for the name's font.
    void DrawEditMarks();

    // Refresh: the value fetched (the clock for "@DATE"/"@TIME" sources, OnGetValue otherwise)
    // and the owner's bitmap redrawn, then copied into the field. Holds the text box's lock
    // throughout, so a player thread and the editor take turns. time is a day value (TimeCodes.h).
    void UpdateNow();
    void UpdateAt(double time);
    // The text through the format mask; a mask that does not take it leaves it as it is.
    QString ApplyFormat(const QString& text) const;
    // Appends the formatted text's lines, each trimmed, to lines.
    void SplitTextLines(const QString& text, int width, bool wordWrap, QStringList& lines, bool autoKerning,
        std::int32_t kerning, const TNewFontDialog& style) const;
    // How many leading characters of text make one line of width.
    int FitLineLength(QStringView text, int width, bool wordWrap, std::int32_t kerning,
        const TNewFontDialog& style) const;
    // A rolling field's lines into the lower half of StripBitmap (W x 2H).
    void BuildRollStrip();
    // The text of a "@DATE"/"@TIME" source or a "^" expression at time.
    QString FormatTimeValue(double time) const;
    // A "^" source: the time mask's text drawn at time of day.
    void RenderTimeMask(double time);
    // The time mask's text into target with digits in cells of equal width.
    void DrawTimeText(TBitmap32& target, double time) const;
    // Layout measures in the field's style.
    int TextWidth(const QString& line, std::int32_t kerning) const;
    int DigitTextWidth(const QString& text, std::int32_t kerning) const;
    int LineTop(int n) const;
    int ChatLineTop(int n) const;
    int Motion() const { return (Mode >> ModeMotionShift) & 3; }
    // W x H of the field's object. Without an owner (scratch fields, tests) the text box's size
    // stands for it; an object too large for the bitmap cap has no size, so the field then makes
    // no bitmaps at all.
    QSize ObjectSize() const;

    // One output frame of the value cycle (blank, in effect, show time, out effect) from the
    // field's full picture (the last refresh) into the object's bitmap. True when the object's
    // bitmap changed and must go out. Does nothing for moving fields, outside a cycle
    // (EffectActive clear) or without an owner. Adds one to FrameCount unless hold.
    // A cycle starts with: the value set, FrameCount 0, EffectStartTime = StartTime,
    // EffectShowTime = ShowTime, TypedChars -1, ValuePending and RestartPending 0, EffectActive.
    bool RenderEffectFrame(bool hold);
    // True when the cycle shows its value with no end (show time "Wait", nothing pending) and the
    // frame just rendered was not the first of the show: the effect frames then repeat the same
    // picture, so a player may count the field as at rest until its value changes.
    bool EffectWaiting() const;
    // Characters "TeleType" types: those of the formatted text.
    std::int64_t TypedLength() const;
    // Frames of one value cycle by the effects' names (in + show + out), or -1 when the show
    // time is negative or "Wait" (a cycle without end).
    std::int64_t GetCycleLength() const;
    // The picture step of the refresh into the object's bitmap: the value's picture (an animation
    // frame while a cycle runs), else the numbered picture of PictureSource the value picks, by
    // fit and direction, as a bar when the value is a share.
    void DrawValuePicture(TBitmap32& object);
    // The numbered picture (or PictureSequence frame) whose number the time expression of Source
    // gives at time (a day value) into target; false when there is none. PictureSource stays as
    // stored.
    bool TimePicture(TBitmap32& target, double time);

    // The body stream; the writer replaces the content of body.
    void WriteToStream(QByteArray& body) const;
    QByteArray WriteToBytes() const;
    // False, with nothing changed, when the body is cut off before its effect tail, a length runs
    // past its end, or a started tail item is cut off.
    bool ReadFromStream(const QByteArray& body);

private:
    // Every pixel of src into dst, sized alike; dst keeps its own draw settings.
    static void CopyPixels(const TBitmap32& src, TBitmap32& dst);
    // The output line the object's top lies on, which decides the rows of the second field.
    int OutputTop() const;
    bool PictureNarrow() const;
    // Name's picture: the loader's failure picture for the designer, an empty bitmap on air
    // (the file named in the log once for this field).
    TBitmap32 LoadFieldPicture(const QString& name);
    void drawSecondField(const FieldEffectStep& step, const TBitmap32& picture, TBitmap32& object);

    FieldOwner* owner_ = nullptr;
    std::unique_ptr<TTextBox> textBox_;
    std::unique_ptr<TBitmap32> savedPicture_;
    QString notLoaded_;   // the last picture named in the log as not loaded
};
