/*
 * Keeps one panel's settings in memory and mirrors each change into a PanelValueStore opened at
 * RegistryBase plus Section, with Index naming the panel. Every setter goes through assign, so
 * nothing is stored or reported when the value is unchanged. The last argument to each Store call
 * is true exactly when the value equals the member's default: true for Loop, LoopToEnd and Mixing,
 * and false, zero, -1 or 255 for the rest. LoadFromRegistry and ClearSettings both act only
 * through these setters, so the owner's OnChanged sees loaded and cleared values like any other
 * change.
 */
#include "editor/panels/LayerPanelSettings.h"

#include "medialib/layers/TMemoryLayer.h"
#include "platform/system/WindowsPath.h"
#include "players/crawl/CrawlSettingsRecord.h"

#include <QFileInfo>
#include <QLoggingCategory>

// The category is defined here; the thumbnail loader declares it and logs to the same one.
Q_LOGGING_CATEGORY(lcLayerPanels, "ombrix.editor.panels")

namespace {

// These match the member initialisers in the header, and ClearSettings resets to them.
constexpr std::int32_t DefaultShowFrame = -1;
constexpr std::uint8_t DefaultMasterAlpha = 255;

// Stores Value into Member; true when it differed.
template <typename T>
bool assign(T& member, const T& value)
{
    // The comparison uses operator==, so QString and QByteArray compare by content.
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

// Section goes into the key path after a backslash; Index goes to the store separately, to be
// appended to each value name.
LayerPanelSettings::LayerPanelSettings(const QString& Section, const QString& Index)
    : store_(QLatin1String(RegistryBase) + u'\\' + Section, Index)
{
}

void LayerPanelSettings::changed(Setting setting)
{
    if (OnChanged)
        OnChanged(setting);
}

void LayerPanelSettings::SetFileName(const QString& Value)
{
    if (assign(fileName_, Value)) {
        store_.StoreString("FileName", Value);
        // The time is reset before reading so that a failed GetFileWriteTime leaves 0 and not a
        // stale or partly written value.
        fileTime_ = 0;
        // The stored form of the name may differ from a local path; the file system is asked only
        // about the converted path.
        const QString path = ombrix::localPathFromStored(Value);
        if (Value.isEmpty() || QFileInfo(path).isDir() || !GetFileWriteTime(path, fileTime_))
            fileTime_ = 0;
    }
    // The call sits outside the if, so setting the same name still notifies the owner.
    changed(Setting::FileName);
}

void LayerPanelSettings::SetX(std::int32_t Value)
{
    if (assign(x_, Value)) {
        store_.StoreInteger("X", Value, Value == 0);
        changed(Setting::X);
    }
}

void LayerPanelSettings::SetY(std::int32_t Value)
{
    if (assign(y_, Value)) {
        store_.StoreInteger("Y", Value, Value == 0);
        changed(Setting::Y);
    }
}

void LayerPanelSettings::SetNotes(const QString& Value)
{
    if (assign(notes_, Value)) {
        store_.StoreString("Notes", Value);
        changed(Setting::Notes);
    }
}

void LayerPanelSettings::SetLoop(bool Value)
{
    if (assign(loop_, Value)) {
        // Loop defaults to true, so true is the value passed as the default.
        store_.StoreBool("Loop", Value, Value);
        changed(Setting::Loop);
    }
}

void LayerPanelSettings::SetLoopToEnd(bool Value)
{
    if (assign(loopToEnd_, Value)) {
        store_.StoreBool("LoopToEnd", Value, Value);
        changed(Setting::LoopToEnd);
    }
}

void LayerPanelSettings::SetAviWithAlpha(bool Value)
{
    if (assign(aviWithAlpha_, Value)) {
        store_.StoreBool("AviWithAlpha", Value, !Value);
        changed(Setting::AviWithAlpha);
    }
}

void LayerPanelSettings::SetRevers(bool Value)
{
    if (assign(revers_, Value)) {
        store_.StoreBool("Revers", Value, !Value);
        changed(Setting::Revers);
    }
}

void LayerPanelSettings::SetLastFrameTime(std::int32_t Value)
{
    if (assign(lastFrameTime_, Value)) {
        store_.StoreInteger("LastFrameTime", Value, Value == 0);
        changed(Setting::LastFrameTime);
    }
}

void LayerPanelSettings::SetLayerFlag(bool Value)
{
    if (assign(layerFlag_, Value)) {
        store_.StoreBool("Layer", Value, !Value);
        changed(Setting::LayerFlag);
    }
}

void LayerPanelSettings::SetMixing(bool Value)
{
    if (assign(mixing_, Value)) {
        store_.StoreBool("Mixing", Value, Value);
        changed(Setting::Mixing);
    }
}

void LayerPanelSettings::SetHideLogo(bool Value)
{
    if (assign(hideLogo_, Value)) {
        store_.StoreBool("HideLogo", Value, !Value);
        changed(Setting::HideLogo);
    }
}

void LayerPanelSettings::SetShowFrame(std::int32_t Value)
{
    if (assign(showFrame_, Value)) {
        store_.StoreInteger("ShowFrame", Value, Value == DefaultShowFrame);
        changed(Setting::ShowFrame);
    }
}

void LayerPanelSettings::SetGpiNumber(std::int32_t Value)
{
    if (assign(gpiNumber_, Value)) {
        // Any number at or below zero counts as the default, so -5 and -1 are both deleted.
        store_.StoreInteger("GPI", Value, Value <= 0);
        changed(Setting::GpiNumber);
    }
}

void LayerPanelSettings::SetMasterAlpha(std::uint8_t Value)
{
    if (assign(masterAlpha_, Value)) {
        store_.StoreInteger("MasterAlpha", Value, Value == DefaultMasterAlpha);
        changed(Setting::MasterAlpha);
    }
}

void LayerPanelSettings::SetOnAir(bool Value)
{
    if (assign(onAir_, Value)) {
        store_.StoreBool("OnAir", Value, !Value);
        changed(Setting::OnAir);
    }
}

bool LayerPanelSettings::SetCrawlData(const QByteArray& Value)
{
    // A record cut short would hand the players a style and band made of whatever follows it.
    if (!Value.isEmpty() && !CrawlSettingsRecord::Parse(Value)) {
        qCWarning(lcLayerPanels).noquote() << RegistryKey() << "panel" << Index() << ": damaged crawl settings refused";
        return false;
    }
    if (assign(crawlData_, Value)) {
        store_.StoreBinary("Data", Value, Value.isEmpty());
        changed(Setting::CrawlData);
    }
    // True also when the record was whole but unchanged.
    return true;
}

void LayerPanelSettings::LoadFromRegistry()
{
    // Without the key, every member keeps its current value, which is normally its initialiser.
    if (!store_.KeyExists())
        return;
    // The scope ends at the closing brace; while it lasts, the setters below do not write back
    // what was just read.
    const PanelValueStore::ReadScope reading(store_);
    // The file first: its page is loaded before anything that is drawn over the panel.
    if (const auto v = store_.ReadString("FileName"))
        SetFileName(*v);
    // Only the presence of the value is checked: false is never stored, so a stored OnAir means
    // on.
    if (store_.Has("OnAir"))
        SetOnAir(true);
    if (const auto v = store_.ReadInteger("X"))
        SetX(*v);
    if (const auto v = store_.ReadInteger("Y"))
        SetY(*v);
    if (const auto v = store_.ReadString("Notes"))
        SetNotes(*v);
    if (const auto v = store_.ReadBool("Loop"))
        SetLoop(*v);
    if (const auto v = store_.ReadBool("HideLogo"))
        SetHideLogo(*v);
    if (const auto v = store_.ReadBool("Layer"))
        SetLayerFlag(*v);
    if (const auto v = store_.ReadBool("AviWithAlpha"))
        SetAviWithAlpha(*v);
    if (const auto v = store_.ReadBool("Revers"))
        SetRevers(*v);
    if (const auto v = store_.ReadInteger("LastFrameTime"))
        SetLastFrameTime(*v);
    if (const auto v = store_.ReadBool("Mixing"))
        SetMixing(*v);
    // MasterAlpha is read as a byte to match its uint8_t member.
    if (const auto v = store_.ReadByte("MasterAlpha"))
        SetMasterAlpha(*v);
    if (const auto v = store_.ReadInteger("GPI"))
        SetGpiNumber(*v);
    if (const auto v = store_.ReadBool("LoopToEnd"))
        SetLoopToEnd(*v);
    if (const auto v = store_.ReadInteger("ShowFrame"))
        SetShowFrame(*v);
    // A damaged record is refused by SetCrawlData and the return value is dropped, so the record
    // keeps its current value.
    if (const auto v = store_.ReadBinary("Data"))
        SetCrawlData(*v);
}

void LayerPanelSettings::ClearSettings()
{
    // Every setter gets its default, so each one that changes deletes its stored value and
    // reports. FileName always reports, even when it was already empty.
    SetFileName(QString());
    SetX(0);
    SetY(0);
    SetNotes(QString());
    SetLoop(true);
    SetLoopToEnd(true);
    SetAviWithAlpha(false);
    SetRevers(false);
    SetLastFrameTime(0);
    SetLayerFlag(false);
    SetMixing(true);
    SetHideLogo(false);
    SetShowFrame(DefaultShowFrame);
    SetGpiNumber(-1);
    SetMasterAlpha(DefaultMasterAlpha);
    SetOnAir(false);
    SetCrawlData(QByteArray());
}
