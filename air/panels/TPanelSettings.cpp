/*
 * Keeps one panel's settings in memory and mirrors each change into a per-panel value store under
 * the registry base, found by the store key and the panel's index. Most setters return early on an
 * unchanged value; otherwise they update the member, write it to the store with a flag telling
 * whether it equals its default, and then report the setting through OnChanged. The store stays
 * read-only until the owner has applied the stored values or an XML element. WriteXml and ReadXml
 * turn the settings into a Title element and back, writing only values that differ from their
 * defaults. ClipSettings and SetClipSettings carry the clip-related subset to and from a
 * TClipSettings.
 */
#include "air/panels/TPanelSettings.h"

#include "players/crawl/CrawlSettingsRecord.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/system/Registry.h"
#include "platform/system/WindowsPath.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLoggingCategory>

#include <cmath>
#include <limits>

// Log category for the warnings below: refused crawl data, ignored layer numbers and failed writes
// of the default settings.
Q_LOGGING_CATEGORY(lcPanels, "ombrix.air.panels")

namespace {

// Defaults of the stored settings. A setter flags a value that equals one of these when it stores
// it, Clear restores them, and WriteXml leaves such values out.
constexpr std::int32_t DefaultResizeSize = -1;
constexpr std::int32_t DefaultShowFrame = -1;
constexpr std::int32_t DefaultAudioDelay = 300;
constexpr std::uint8_t DefaultMasterAlpha = 255;
constexpr std::uint8_t DefaultKeyType = 3;

// Names of key types 0 to 2, in order; the index is the key type value.
const char* const KeyTypeNames[] = {"Off", "Internal", "External"};

QString keyTypeText(std::uint8_t keyType)
{
    // Key types 0 to 2 get their name and every other value gives Unknown. WriteXml calls this
    // only for values other than the default 3, so a key type of 5, for example, is written as
    // Unknown.
    return keyType < 3 ? QString::fromLatin1(KeyTypeNames[keyType]) : QStringLiteral("Unknown");
}

std::uint8_t keyTypeFromText(const QString& text)
{
    for (std::uint8_t i = 0; i < 3; ++i)
        if (text == QLatin1String(KeyTypeNames[i]))
            return i;
    // Unknown reads back as 4 and any unrecognised text as the default 3, so a key type of 5
    // written to XML returns as 4.
    return text == QLatin1String("Unknown") ? 4 : DefaultKeyType;
}

// Written form of a Boolean, which parseBool reads back.
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// What the writer writes, and the forms other XML libraries give a Boolean.
std::optional<bool> parseBool(const QString& text)
{
    // Case and surrounding spaces are ignored, so " TRUE " is true, and -1 is taken as true as
    // well. Any other text gives no value, and the reader then leaves the setting as it is.
    const QString t = text.trimmed().toLower();
    if (t == u"true" || t == u"1" || t == u"-1")
        return true;
    if (t == u"false" || t == u"0")
        return false;
    return std::nullopt;
}

std::optional<std::int32_t> parseInt(const QString& text)
{
    // Text that is not a number, or a number outside the int range, fails toInt and gives no
    // value.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<std::int32_t>(value) : std::nullopt;
}

void addText(QDomElement& parent, const QString& name, const QString& value)
{
    // The child is made with the parent's own document so that it can be appended to the parent's
    // tree.
    QDomDocument doc = parent.ownerDocument();
    QDomElement child = doc.createElement(name);
    child.appendChild(doc.createTextNode(value));
    parent.appendChild(child);
}

std::optional<QString> childText(const QDomElement& element, const char* name)
{
    // Only the first child element of that name counts. A missing element gives no value, while an
    // empty one gives an empty string.
    const QDomElement child = element.firstChildElement(QLatin1String(name));
    if (child.isNull())
        return std::nullopt;
    return child.text();
}

std::uint16_t clampWord(double value)
{
    // Written as !(value > 0) so that NaN, like zero and negative values, gives 0.
    if (!(value > 0))
        return 0;
    // Values at or above 65535 saturate, and the rest round to the nearest whole number with
    // halves going away from zero: 12.5 gives 13 and 70000 gives 65535.
    return value >= 65535.0 ? 65535 : std::uint16_t(std::lround(value));
}

} // namespace

// The store path is RegistryBase, a backslash and StoreKey, with Index naming the panel within it.
// The aspect ratio starts as wide only on an SD 16:9 output.
TPanelSettings::TPanelSettings(const QString& StoreKey, const QString& Index, bool IsLogo, bool OutputSD16x9)
    : storeKey_(StoreKey)
    , store_(QLatin1String(RegistryBase) + u'\\' + StoreKey, Index)
    , isLogo_(IsLogo)
    , outputSD16x9_(OutputSD16x9)
    , wide16x9_(OutputSD16x9)
{
    // Nothing is written before the owner has read the stored values (or an XML element).
    store_.SetWritable(false);
}

TMemoryLayer* TPanelSettings::Layer() const
{
    // The output layer object for a layer number ProgramLayers accepts; null for NoLayer or any
    // other number.
    return ProgramLayers::isValid(layer_) ? OutputLayers[std::size_t(layer_)].get() : nullptr;
}

void TPanelSettings::changed(Setting setting)
{
    // OnChanged is optional. With none set, a change is still stored but is not reported.
    if (OnChanged)
        OnChanged(setting);
}

void TPanelSettings::SetFileName(const QString& Value)
{
    // Unlike the other setters, this one reports FileName even when the name is unchanged, so
    // setting the same name again still notifies the owner.
    if (Value != fileName_) {
        fileName_ = Value;
        // A name ending in .m3u8, in any case, is a stream: it gets no file time, and
        // IsThumbnailCurrent always treats it as current.
        isStream_ = Value.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
        fileTime_ = 0;
        // The stored name is turned into a local path before its write time is read. A missing or
        // unreadable file leaves the time at 0.
        if (!isStream_ && !Value.isEmpty() && !GetFileWriteTime(ombrix::localPathFromStored(Value), fileTime_))
            fileTime_ = 0;
        store_.StoreString("FileName", Value);
    }
    changed(Setting::FileName);
}

// Generates a setter that does nothing for an unchanged value. Otherwise it sets the member,
// stores the value flagged true when it equals def, and reports the setting. For example,
// SetAudioDelay(300) on a panel at 250 stores 300 flagged as the default.
#define OMBRIX_INT_SETTER(Method, member, Name, def, setting)                                                          \
    void TPanelSettings::Method(std::int32_t Value)                                                                    \
    {                                                                                                                  \
        if (Value == member)                                                                                           \
            return;                                                                                                    \
        member = Value;                                                                                                \
        store_.StoreInteger(Name, Value, Value == (def));                                                                     \
        changed(Setting::setting);                                                                                     \
    }

#define OMBRIX_BOOL_SETTER(Method, member, Name, def, setting)                                                         \
    void TPanelSettings::Method(bool Value)                                                                            \
    {                                                                                                                  \
        if (Value == member)                                                                                           \
            return;                                                                                                    \
        member = Value;                                                                                                \
        store_.StoreBool(Name, Value, Value == (def));                                                                        \
        changed(Setting::setting);                                                                                     \
    }

// The defaults given here are the ones Clear restores and WriteXml compares against: Loop,
// LoopToEnd and Mixing default to true, and the others to false, 0 or -1.
OMBRIX_INT_SETTER(SetX, x_, "X", 0, X)
OMBRIX_INT_SETTER(SetY, y_, "Y", 0, Y)
OMBRIX_INT_SETTER(SetResizeWidth, resizeWidth_, "ResizeWidth", DefaultResizeSize, ResizeWidth)
OMBRIX_INT_SETTER(SetResizeHeight, resizeHeight_, "ResizeHeight", DefaultResizeSize, ResizeHeight)
OMBRIX_INT_SETTER(SetShowFrame, showFrame_, "ShowFrame", DefaultShowFrame, ShowFrame)
OMBRIX_INT_SETTER(SetAudioDelay, audioDelay_, "AudioDelay", DefaultAudioDelay, AudioDelay)
OMBRIX_INT_SETTER(SetLastFrameTime, lastFrameTime_, "LastFrameTime", 0, LastFrameTime)
OMBRIX_BOOL_SETTER(SetResize, resize_, "Resize", false, Resize)
OMBRIX_BOOL_SETTER(SetLoop, loop_, "Loop", true, Loop)
OMBRIX_BOOL_SETTER(SetLoopToEnd, loopToEnd_, "LoopToEnd", true, LoopToEnd)
OMBRIX_BOOL_SETTER(SetAviWithAlpha, aviWithAlpha_, "AviWithAlpha", false, AviWithAlpha)
OMBRIX_BOOL_SETTER(SetRevers, revers_, "Revers", false, Revers)
OMBRIX_BOOL_SETTER(SetPaused, paused_, "Paused", false, Paused)
OMBRIX_BOOL_SETTER(SetLayerFlag, layerFlag_, "Layer", false, LayerFlag)
OMBRIX_BOOL_SETTER(SetMixing, mixing_, "Mixing", true, Mixing)
OMBRIX_BOOL_SETTER(SetHideLogo, hideLogo_, "HideLogo", false, HideLogo)
OMBRIX_BOOL_SETTER(SetOnAir, onAir_, "OnAir", false, OnAir)

#undef OMBRIX_INT_SETTER
#undef OMBRIX_BOOL_SETTER

void TPanelSettings::SetNotes(const QString& Value)
{
    if (Value == notes_)
        return;
    notes_ = Value;
    // Stored as a wide string: a comment in any script comes back as it was typed.
    store_.StoreString("Notes", Value);
    changed(Setting::Notes);
}

void TPanelSettings::SetGpiNumber(std::int32_t Value)
{
    if (Value == gpiNumber_)
        return;
    gpiNumber_ = Value;
    // For GPI, every value of 0 or below is flagged as the default, not just -1.
    store_.StoreInteger("GPI", Value, Value <= 0);
    changed(Setting::GpiNumber);
}

void TPanelSettings::SetMasterAlpha(std::uint8_t Value)
{
    if (Value == masterAlpha_)
        return;
    masterAlpha_ = Value;
    // Master alpha is stored through the integer store; ReadRegistry reads it back as a byte.
    store_.StoreInteger("MasterAlpha", Value, Value == DefaultMasterAlpha);
    changed(Setting::MasterAlpha);
}

void TPanelSettings::SetKeyType(std::uint8_t Value)
{
    if (Value == keyType_)
        return;
    keyType_ = Value;
    // The key type is kept as a one-byte binary value, and ReadRegistry takes the first byte of
    // it.
    store_.StoreBinary("KeyType", QByteArray(1, char(Value)), Value == DefaultKeyType);
    changed(Setting::KeyType);
}

bool TPanelSettings::SetCrawlData(const QByteArray& Value)
{
    // Non-empty data must parse as a crawl settings record, while empty data clears it. A refused
    // value leaves the old data in place and returns false.
    if (!Value.isEmpty() && !CrawlSettingsRecord::Parse(Value)) {
        qCWarning(lcPanels) << "panel" << storeKey_ << Index() << ": damaged crawl settings refused";
        return false;
    }
    // An unchanged value counts as accepted.
    if (Value == crawlData_)
        return true;
    crawlData_ = Value;
    store_.StoreBinary("Data", Value, Value.isEmpty());
    changed(Setting::CrawlData);
    return true;
}

void TPanelSettings::SetAspectRatio16x9(bool Value)
{
    if (Value == wide16x9_)
        return;
    wide16x9_ = Value;
    store_.StoreBool("AspectRatio(16:9)", false, Value);
    changed(Setting::AspectRatio16x9);
}

void TPanelSettings::SetOutputLayer(int Number)
{
    // A number ProgramLayers rejects becomes NoLayer. NoLayer is never stored, so the stored layer
    // number stays as it was. Layer 0 is flagged as the default.
    const int layer = ProgramLayers::isValid(Number) ? Number : NoLayer;
    if (layer == layer_)
        return;
    layer_ = layer;
    if (layer != NoLayer)
        store_.StoreInteger("MemoryLayer", layer, layer == 0);
    changed(Setting::OutputLayer);
}

void TPanelSettings::SetOutputLayer(const TMemoryLayer* Layer)
{
    // A null layer means NoLayer.
    SetOutputLayer(Layer ? int(Layer->Number()) : NoLayer);
}

void TPanelSettings::SetGpiButtonVisible(bool Value)
{
    // Button visibility is not kept in the value store; only the XML carries it.
    if (Value == gpiButtonVisible_)
        return;
    gpiButtonVisible_ = Value;
    changed(Setting::GpiButtonVisible);
}

void TPanelSettings::Clear()
{
    // Resets each stored setting to its default through its setter, so every setting that differed
    // is stored and reported. The output layer, the aspect ratio and GPI button visibility are
    // left as they are.
    SetFileName(QString());
    SetX(0);
    SetY(0);
    SetResize(false);
    SetResizeWidth(DefaultResizeSize);
    SetResizeHeight(DefaultResizeSize);
    SetNotes(QString());
    SetLoop(true);
    SetLoopToEnd(true);
    SetAviWithAlpha(false);
    SetRevers(false);
    SetPaused(false);
    SetLastFrameTime(0);
    SetLayerFlag(false);
    SetMixing(true);
    SetHideLogo(false);
    SetShowFrame(DefaultShowFrame);
    SetAudioDelay(DefaultAudioDelay);
    SetGpiNumber(-1);
    SetMasterAlpha(DefaultMasterAlpha);
    SetKeyType(DefaultKeyType);
    SetOnAir(false);
    SetCrawlData(QByteArray());
}

void TPanelSettings::ReadRegistry()
{
    const PanelValueStore::ReadScope reading(store_);
    // With no key for this panel nothing changes. Each value below is applied only when present,
    // so a missing one keeps the value the panel already has.
    if (store_.KeyExists()) {
        if (const auto v = store_.ReadInteger("X"))
            SetX(*v);
        if (const auto v = store_.ReadInteger("Y"))
            SetY(*v);
        if (const auto v = store_.ReadBool("Resize"))
            SetResize(*v);
        if (const auto v = store_.ReadInteger("ResizeWidth"))
            SetResizeWidth(*v);
        if (const auto v = store_.ReadInteger("ResizeHeight"))
            SetResizeHeight(*v);
        if (const auto v = store_.ReadBool("Loop"))
            SetLoop(*v);
        if (const auto v = store_.ReadBool("HideLogo"))
            SetHideLogo(*v);
        if (const auto v = store_.ReadBool("Layer"))
            SetLayerFlag(*v);
        if (const auto v = store_.ReadInteger("MemoryLayer")) {
            // The program writes program layers only; another number names no layer this output has.
            if (ProgramLayers::isValid(*v))
                SetOutputLayer(*v);
            else
                qCWarning(lcPanels) << "panel" << storeKey_ << Index() << ": layer" << *v << "ignored";
        }
        if (const auto v = store_.ReadBool("AviWithAlpha"))
            SetAviWithAlpha(*v);
        if (const auto v = store_.ReadBool("Revers"))
            SetRevers(*v);
        if (const auto v = store_.ReadBool("Paused"))
            SetPaused(*v);
        if (const auto v = store_.ReadInteger("LastFrameTime"))
            SetLastFrameTime(*v);
        if (const auto v = store_.ReadBool("Mixing"))
            SetMixing(*v);
        // The stored aspect ratio is used only on an SD 16:9 output.
        if (outputSD16x9_) {
            if (const auto v = store_.ReadBool("AspectRatio(16:9)"))
                SetAspectRatio16x9(*v);
        }
        if (const auto v = store_.ReadByte("MasterAlpha"))
            SetMasterAlpha(*v);
        // An empty KeyType value is ignored; otherwise its first byte is the key type.
        if (const auto v = store_.ReadBinary("KeyType"); v && !v->isEmpty())
            SetKeyType(std::uint8_t(v->at(0)));
        if (const auto v = store_.ReadBool("LoopToEnd"))
            SetLoopToEnd(*v);
        if (const auto v = store_.ReadInteger("ShowFrame"))
            SetShowFrame(*v);
        if (const auto v = store_.ReadInteger("AudioDelay"))
            SetAudioDelay(*v);
        if (const auto v = store_.ReadBinary("Data"))
            SetCrawlData(*v);
        if (const auto v = store_.ReadString("FileName"))
            SetFileName(*v);
        // OnAir is switched on when the value exists at all, whatever it holds. Its absence does
        // not switch it off.
        if (store_.Has("OnAir"))
            SetOnAir(true);
        if (const auto v = store_.ReadString("Notes"))
            SetNotes(*v);
        if (const auto v = store_.ReadInteger("GPI"))
            SetGpiNumber(*v);
    }
}

void TPanelSettings::WriteDefaults() const
{
    // These values are written straight under the registry base key, the same key for every panel,
    // rather than into the panel's own store. Booleans go in as integers 0 or 1. The chain stops
    // at the first failed write, and a single warning reports it.
    ombrix::RegistryKey key{QString::fromLatin1(RegistryBase)};
    const bool ok = key.writeInteger("Title_XPos", x_) && key.writeInteger("Title_YPos", y_)
        && key.writeInteger("Title_Resize", resize_) && key.writeInteger("Title_ResizeWidth", resizeWidth_)
        && key.writeInteger("Title_ResizeHeight", resizeHeight_) && key.writeInteger("Title_Loop", loop_)
        && key.writeInteger("Title_LastFrameOnAir", loopToEnd_) && key.writeInteger("Title_AviAlpha", aviWithAlpha_)
        && key.writeInteger("Title_Revers", revers_) && key.writeInteger("Title_Paused", paused_)
        && key.writeInteger("Title_LastFrameTime", lastFrameTime_) && key.writeInteger("Title_StayOnTop", layerFlag_)
        && key.writeInteger("Title_Opaque", mixing_);
    if (!ok)
        qCWarning(lcPanels) << "panel" << storeKey_ << Index() << ": cannot store the default settings";
}

bool TPanelSettings::IsThumbnailCurrent() const
{
    // A stream, or a file whose write time cannot be read, counts as current.
    if (isStream_)
        return true;
    std::int64_t time = 0;
    if (!GetFileWriteTime(ombrix::localPathFromStored(fileName_), time))
        return true;
    // Otherwise the thumbnail is current only when the write time matches the one taken when the
    // file name was last set.
    return SameFileTime(time, fileTime_);
}

void TPanelSettings::WriteXml(QDomElement& Parent) const
{
    QDomDocument doc = Parent.ownerDocument();
    // One Title element per panel, carrying the panel's Index as an attribute.
    QDomElement title = doc.createElement(QStringLiteral("Title"));
    title.setAttribute(QStringLiteral("Index"), Index());
    Parent.appendChild(title);
    auto integer = [&](const char* name, std::int32_t value) { addText(title, QLatin1String(name), QString::number(value)); };
    auto boolean = [&](const char* name, bool value) { addText(title, QLatin1String(name), boolText(value)); };

    // Every setting that differs from its default is written, false values included, so that a
    // panel read back into default settings comes out as it went in.
    if (!fileName_.isEmpty())
        addText(title, QStringLiteral("FileName"), fileName_);
    if (onAir_)
        boolean("OnAir", true);
    if (x_ != 0)
        integer("X", x_);
    if (y_ != 0)
        integer("Y", y_);
    if (resize_)
        boolean("Resize", true);
    if (resizeWidth_ != DefaultResizeSize)
        integer("ResizeWidth", resizeWidth_);
    if (resizeHeight_ != DefaultResizeSize)
        integer("ResizeHeight", resizeHeight_);
    if (!notes_.isEmpty())
        addText(title, QStringLiteral("Notes"), notes_);
    if (!loop_)
        boolean("Loop", false);
    if (hideLogo_)
        boolean("HideLogo", true);
    // Some XML names differ from the member names: the layer flag is StayOnTop, mixing is Opaque
    // and LoopToEnd is LastFrameOnAir. ReadXml uses the same names.
    if (layerFlag_)
        boolean("StayOnTop", true);
    if (revers_)
        boolean("Revers", true);
    if (paused_)
        boolean("Paused", true);
    if (aviWithAlpha_)
        boolean("AviWithAlpha", true);
    if (lastFrameTime_ != 0)
        integer("LastFrameTime", lastFrameTime_);
    if (!mixing_)
        boolean("Opaque", false);
    if (masterAlpha_ != DefaultMasterAlpha)
        integer("MasterAlpha", masterAlpha_);
    // The aspect ratio is written only when it is not wide.
    if (!wide16x9_)
        boolean("AspectRatio_16x9", false);
    if (layer_ != NoLayer)
        integer("Layer", layer_);
    if (keyType_ != DefaultKeyType)
        addText(title, QStringLiteral("KeyType"), keyTypeText(keyType_));
    // GPI numbers below 0 are left out, although the store also flags 0 as the default.
    if (gpiNumber_ >= 0)
        integer("GPI", gpiNumber_);
    if (gpiButtonVisible_)
        boolean("GPIButton", true);
    if (!loopToEnd_)
        boolean("LastFrameOnAir", false);
    if (showFrame_ != DefaultShowFrame)
        integer("ShowFrame", showFrame_);
    if (audioDelay_ != DefaultAudioDelay)
        integer("AudioDelay", audioDelay_);

    // Crawl data that is empty or does not parse produces no CrawlData element.
    if (const auto record = CrawlSettingsRecord::Parse(crawlData_)) {
        QDomElement crawl = doc.createElement(QStringLiteral("CrawlData"));
        title.appendChild(crawl);
        TNewFontDialog style;
        record->LoadStyle(style);
        style.SaveToXML(crawl);
        if (record->Loops())
            addText(crawl, QStringLiteral("Loop"), boolText(true));
        addText(crawl, QStringLiteral("Position"), QString::number(record->Position));
        // With a show time set, the speed is written in tenths: a stored speed of 25 appears as
        // 2.5, and ReadXml multiplies it by ten back to 25.
        if (record->ShowTime != 0) {
            addText(crawl, QStringLiteral("Speed"), QString::number(record->Speed / 10.0));
            addText(crawl, QStringLiteral("ShowTime"), QString::number(record->ShowTime));
        } else {
            addText(crawl, QStringLiteral("Speed"), QString::number(record->Speed));
        }
        if (record->HasHeight)
            addText(crawl, QStringLiteral("Height"), QString::number(record->Height));
    }
}

void TPanelSettings::ReadXml(const QDomElement& Element)
{
    // Writing is switched on first so that the defaults set by Clear and the values read below
    // reach the store.
    store_.SetWritable(true);
    // The writer leaves out what is at its default, so the element describes the whole panel:
    // start from the defaults, or settings of the panel's previous file would survive.
    Clear();
    // Without an Index attribute, the panel keeps its current index.
    SetIndex(Element.attribute(QStringLiteral("Index"), Index()));

    auto integer = [&](const char* name, void (TPanelSettings::*set)(std::int32_t)) {
        if (const auto text = childText(Element, name))
            if (const auto v = parseInt(*text))
                (this->*set)(*v);
    };
    auto boolean = [&](const char* name, void (TPanelSettings::*set)(bool)) {
        if (const auto text = childText(Element, name))
            if (const auto v = parseBool(*text))
                (this->*set)(*v);
    };

    if (const auto text = childText(Element, "FileName"))
        SetFileName(*text);
    boolean("OnAir", &TPanelSettings::SetOnAir);
    integer("X", &TPanelSettings::SetX);
    integer("Y", &TPanelSettings::SetY);
    boolean("Resize", &TPanelSettings::SetResize);
    integer("ResizeWidth", &TPanelSettings::SetResizeWidth);
    integer("ResizeHeight", &TPanelSettings::SetResizeHeight);
    if (const auto text = childText(Element, "Notes"))
        SetNotes(*text);
    boolean("Loop", &TPanelSettings::SetLoop);
    boolean("HideLogo", &TPanelSettings::SetHideLogo);
    boolean("StayOnTop", &TPanelSettings::SetLayerFlag);
    boolean("Revers", &TPanelSettings::SetRevers);
    boolean("Paused", &TPanelSettings::SetPaused);
    boolean("AviWithAlpha", &TPanelSettings::SetAviWithAlpha);
    integer("LastFrameTime", &TPanelSettings::SetLastFrameTime);
    boolean("Opaque", &TPanelSettings::SetMixing);
    // Master alpha outside 0 to 255 is ignored rather than clamped, which leaves the default set
    // by Clear.
    if (const auto text = childText(Element, "MasterAlpha"))
        if (const auto v = parseInt(*text); v && *v >= 0 && *v <= 255)
            SetMasterAlpha(std::uint8_t(*v));
    // The XML aspect ratio is read only on an SD 16:9 output, matching ReadRegistry.
    if (outputSD16x9_)
        boolean("AspectRatio_16x9", &TPanelSettings::SetAspectRatio16x9);
    // A layer number ProgramLayers rejects is ignored. Because Clear does not reset the layer, the
    // panel keeps the layer it had.
    if (const auto text = childText(Element, "Layer"))
        if (const auto v = parseInt(*text); v && ProgramLayers::isValid(*v))
            SetOutputLayer(*v);
    // Key type text is trimmed but compared with case, so "off" becomes the default 3.
    if (const auto text = childText(Element, "KeyType"))
        SetKeyType(keyTypeFromText(text->trimmed()));
    integer("GPI", &TPanelSettings::SetGpiNumber);
    boolean("GPIButton", &TPanelSettings::SetGpiButtonVisible);
    boolean("LastFrameOnAir", &TPanelSettings::SetLoopToEnd);
    integer("ShowFrame", &TPanelSettings::SetShowFrame);
    integer("AudioDelay", &TPanelSettings::SetAudioDelay);

    const QDomElement crawl = Element.firstChildElement(QStringLiteral("CrawlData"));
    if (!crawl.isNull()) {
        TNewFontDialog style;
        const QDomElement font = crawl.firstChildElement(QStringLiteral("Font"));
        // Without a Font child, the record gets the style's default bytes.
        if (!font.isNull())
            style.LoadFromXML(font);
        CrawlSettingsRecord record;
        record.Style = style.SaveToBytes();
        // Only a Loop value that parses as true sets the loop mark; anything else leaves the
        // record not looping.
        record.Loop = parseBool(childText(crawl, "Loop").value_or(QString())).value_or(false)
            ? CrawlSettingsRecord::LoopMark : 0;
        record.Position = clampWord(parseInt(childText(crawl, "Position").value_or(QString())).value_or(0));
        bool speedOk = false;
        const double speed = childText(crawl, "Speed").value_or(QString()).trimmed().toDouble(&speedOk);
        record.ShowTime = clampWord(parseInt(childText(crawl, "ShowTime").value_or(QString())).value_or(0));
        // A speed that is not a number gives 0. With a nonzero show time, the speed is turned from
        // tenths back into the stored unit, so 2.5 becomes 25, and it is then clamped to 0..65535
        // like the other words.
        record.Speed = speedOk ? clampWord(record.ShowTime != 0 ? speed * 10 : speed) : 0;
        record.Height = clampWord(parseInt(childText(crawl, "Height").value_or(QString())).value_or(0));
        // Show time and height are always marked present, with missing values read as 0.
        record.HasShowTime = true;
        record.HasHeight = true;
        // The built record goes through SetCrawlData, which refuses it if it does not parse.
        SetCrawlData(record.ToBytes());
    }
}

TClipSettings TPanelSettings::ClipSettings() const
{
    // Copies the clip-related subset through the getters, the aspect ratio included.
    TClipSettings clip;
    clip.X = X();
    clip.Y = Y();
    clip.Resize = Resize();
    clip.ResizeWidth = ResizeWidth();
    clip.ResizeHeight = ResizeHeight();
    clip.Loop = Loop();
    clip.LoopToEnd = LoopToEnd();
    clip.Paused = Paused();
    clip.Revers = Revers();
    clip.AudioDelay = AudioDelay();
    clip.ShowFrame = ShowFrame();
    clip.LastFrameTime = LastFrameTime();
    clip.Wide16x9 = AspectRatio16x9();
    clip.LayerFlag = LayerFlag();
    clip.Mixing = Mixing();
    clip.MasterAlpha = MasterAlpha();
    return clip;
}

void TPanelSettings::SetClipSettings(const TClipSettings& Clip)
{
    // Applies every field that ClipSettings fills except MasterAlpha. Each goes through its
    // setter, so only values that differ are stored and reported.
    SetX(Clip.X);
    SetY(Clip.Y);
    SetResize(Clip.Resize);
    SetResizeWidth(Clip.ResizeWidth);
    SetResizeHeight(Clip.ResizeHeight);
    SetLoop(Clip.Loop);
    SetLoopToEnd(Clip.LoopToEnd);
    SetPaused(Clip.Paused);
    SetRevers(Clip.Revers);
    SetAudioDelay(Clip.AudioDelay);
    SetShowFrame(Clip.ShowFrame);
    SetLastFrameTime(Clip.LastFrameTime);
    SetAspectRatio16x9(Clip.Wide16x9);
    SetLayerFlag(Clip.LayerFlag);
    SetMixing(Clip.Mixing);
}
