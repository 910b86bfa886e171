// What the "Field properties" dialog shows of a data field, as plain values: filled from the field
// object, edited by the dialog's controls, applied back in one step. Keeping the packing here (the
// Mode bits, "Wait" time boxes, the style's attributes, the rectangle) lets it be checked without
// a window, and lets the playout's field updates share it later.
//
// Every value is limited to its control's range when it is applied, not only when it is shown, so a
// value set by code or read from an odd page cannot reach the field out of range.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TGrafika;
class FieldType;
class TNewFontDialog;

// The parameter box of an effect: shown or not, its label, items, the item chosen first, its hint.
struct EffectParameterList {
    bool Visible = false;
    QString Label;
    QStringList Items;
    int Selected = -1;
    QString Hint;
};
// The parameter box for effect name. first tells that the name is the list's first entry, or an
// entry that takes no parameter ("Cut" as in effect, "Off" and "Cut" as out effect).
EffectParameterList EffectParameters(const QByteArray& name, bool first);

// A time in milliseconds as hh:mm:ss:ff (two digits each; ff in frames of 40 ms).
QString FieldTimeCode(qint64 ms);

// The time boxes' items: "Wait", "0".."25", "50" ... "5000".
const QStringList& FieldTimeItems();
// "Wait" for the endless show time (2147483647) and for -1, else the number.
QString FieldTimeText(std::int32_t value);
// A time box's text as a number; "Wait" or anything that is not a number is the endless time.
std::int32_t FieldTimeValue(const QString& text);
// A parameter box's text as a number; -1 when it is not one.
std::int32_t FieldParameterValue(const QString& text);
// A time box's text as a number for comparing and setting in bulk: fallback when not a number.
std::int32_t FieldNumberOr(const QString& text, std::int32_t fallback);

// Open-dialog filters (Qt form) of the formats the field and picture readers accept.
QString FieldSourceFileFilter();
QString FieldPictureFileFilter();

struct FieldSetupValues {
    FieldSetupValues();
    ~FieldSetupValues();
    FieldSetupValues(FieldSetupValues&&) noexcept;
    FieldSetupValues& operator=(FieldSetupValues&&) noexcept;

    static constexpr int PositionMin = -32000;
    static constexpr int PositionMax = 32000;
    static constexpr int BorderSizeMax = 40;
    static constexpr int ShadowSizeMax = 20;
    static constexpr int KerningLimit = 20;
    static constexpr int LeadingLimit = 50;
    static constexpr int RecordMax = 4000;
    static constexpr int SpeedCount = 10;
    static constexpr int TypeCount = 5;          // Text, Numeric, Chat, Search in dBase, Static Data
    static constexpr int DefaultSize = 100;      // a width or height below 1 becomes this
    static constexpr int MaxTimedChars = 100000; // characters of a roll or crawl the time label measures

    int Left = 0;
    int Top = 0;
    int Width = DefaultSize;
    int Height = DefaultSize;
    QString Name;
    bool ShowName = true;
    int ActivePage = 0;                          // 0 "Text", 1 "Picture"
    int Type = 0;                                // Mode bits 0-3
    int Motion = 0;                              // 0 "Static", 1 "Roll", 2 "Crawl"
    bool Loop = false;
    QString SeparationImage;
    int Kerning = 0;
    bool AutoKerning = false;
    int Leading = 0;
    bool WordWrap = false;
    int Alignment = 0;                           // 0 left, 1 centre, 2 right, 3 none
    int VAlignment = 0;                          // 0 none, 1 top, 2 centre, 3 bottom
    QString Text;
    QString Format;
    bool TextVisible = true;
    int SpeedIndex = 2;                          // "1".."10"
    QByteArray InEffect = "Cut";
    QString InSpeed;
    QByteArray OutEffect = "Off";
    QString OutSpeed;
    QString StartTime = QStringLiteral("0");
    QString ShowTime = QStringLiteral("Wait");
    QString Source;
    int RecordNumber = 1;
    int PictureFit = 0;
    int Direction = 1;
    QString PictureSource;
    QString PictureValue;
    bool PictureVisible = false;
    bool AspectRatio16x9 = true;                 // "Aspect Ratio 16:9": the object is not squeezed
    bool Locked = false;
    int BorderSize = 3;
    int ShadowSize = 0;
    bool ShadowDrop = false;                     // "Drop" (Block) rather than "Offset" (Shadow)
    // The dialog's own copy of the field's style: fonts and colours are edited on it.
    std::unique_ptr<TNewFontDialog> Style;

    // The values of a field object (kind 5); sd169 tells the output is SD 16:9. An object without a
    // field gives the defaults and its rectangle.
    static FieldSetupValues FromObject(const TGrafika& object, bool sd169);
    // Writes the values into the object and its field (nothing without a field). Sizes below 1
    // become DefaultSize; every other value is limited to its control's range.
    void ApplyTo(TGrafika& object, bool sd169) const;
    // The Mode byte of type, motion and loop.
    std::uint8_t Mode() const;

    // How long the field runs: for a static field "Time : " and the frames of the in effect, the
    // show time and the out effect (a box that is no number counts 0); for a roll or crawl the
    // time code (hh:mm:ss:ff) the text takes to pass at the chosen speed. Measuring text needs a
    // QGuiApplication.
    QString TotalTimeText() const;
    // The value the source gives for Name and RecordNumber, into text and picture (kept where the
    // source gives nothing). Only local files are read here: a web page or a live feed would hold
    // the dialog up, so it gives false.
    bool PreviewValue(QString& text, QString& picture) const;

private:
    // A field without an object that measures and reads with these values.
    std::unique_ptr<FieldType> scratchField() const;
};

// Where an open dialog starts for the stored file name: the file itself when it exists, its folder
// when only that exists, else fallbackFolder (where the dialog was last answered, DialogFolders.h).
QString DialogStartPath(const QString& storedName, const QString& fallbackFolder);

// The names the field dialogs keep their folders under (DialogFolders.h): a field's data source
// (a file or a folder) and a field's picture.
constexpr const char* FieldSourceDialog = "FieldSource";
constexpr const char* FieldPictureDialog = "FieldPicture";

// What a field's source offers the name box: a table's column names (first letter upper case), an
// ini file's section names, or for a file without sections its whole text, decoded as the field
// reads it (ombrix::DecodeText with the code page of the field's font, TextFileCodePage, as the
// fallback). RecordPanel tells that the source has records to choose from (a table, a section with
// "Count", a live or web feed).
constexpr int MaxSourceNames = 1000;
struct FieldSourceNames {
    QStringList Names;
    bool RecordPanel = false;
    bool HasText = false;
    QString Text;
};
FieldSourceNames ReadFieldSourceNames(const QString& source, const QString& name, int fallbackCodePage);
