/*
 * Reads and writes the editor's settings under one registry key through TNtRegistry. Load returns
 * default settings when the key cannot be opened; otherwise each stored integer is clamped to its
 * range, and window and toolbar positions stay empty when absent, with KeyOpened and ReadComplete
 * telling how far it got. Save writes the settings back, skipping empty optionals, and reports
 * whether every write succeeded. ApplyWholeFontRecord applies a stored font record only when it
 * parses over its whole length.
 */
#include "editor/startup/EditorSettings.h"

#include "medialib/settings/NtRegistry.h"
#include "medialib/text/TNewFontDialog.h"

#include <algorithm>

namespace {

const QString keyName() { return QString::fromLatin1(EditorSettings::Key); }

std::optional<int> readClamped(const TNtRegistry& registry, const QByteArray& name, int low, int high)
{
    const std::optional<qint32> value = registry.ReadInteger(QString::fromLatin1(name));
    if (!value)
        return std::nullopt;
    // A missing value stays empty for the caller's default; a present one is clamped: SafeX 5000
    // becomes 1920, -3 becomes 0.
    return std::clamp<int>(*value, low, high);
}

} // namespace

int EditorSettings::ClampSafeMargin(int Margin, int PageSize)
{
    // The safe area is centred with half sizes of at least 2 pixels.
    const int highest = std::max(0, (PageSize - 1) / 2 - 2);
    return std::clamp(Margin, 0, highest);
}

EditorSettings EditorSettings::Load()
{
    EditorSettings settings;
    TNtRegistry registry;
    // Opened read-only, so loading never creates the key; on failure KeyOpened and ReadComplete
    // keep their default values.
    if (!registry.OpenKeyReadOnly(keyName()))
        return settings;
    settings.KeyOpened = true;

    settings.AlphaPattern = readClamped(registry, "AlphaPattern", 0, AlphaPatternCount - 1).value_or(DefaultAlphaPattern);
    // The page size is not known here; the window limits the margins again to its page.
    settings.SafeX = readClamped(registry, "SafeX", 0, 1920).value_or(DefaultSafeMargin);
    settings.SafeY = readClamped(registry, "SafeY", 0, 1080).value_or(DefaultSafeMargin);
    settings.WindowWidth = readClamped(registry, "WindowWidth", MinClientWidth, MaxClientSize);
    settings.WindowHeight = readClamped(registry, "WindowHeight", MinClientHeight, MaxClientSize);
    // Positions may be negative, within plus or minus MaxClientSize.
    settings.WindowTop = readClamped(registry, "WindowTop", -MaxClientSize, MaxClientSize);
    settings.WindowLeft = readClamped(registry, "WindowLeft", -MaxClientSize, MaxClientSize);
    for (int n = 0; n < ToolBarCount; ++n) {
        const QByteArray name = "ToolBar" + QByteArray::number(n + 1);
        settings.ToolBars[std::size_t(n)].Top = readClamped(registry, name + "Top", 0, MaxClientSize);
        settings.ToolBars[std::size_t(n)].Left = readClamped(registry, name + "Left", 0, MaxClientSize);
    }
    // An empty record counts as no record.
    if (const auto record = registry.ReadBinaryData("FontDialog"); record && !record->isEmpty())
        settings.FontDialog = *record;
    // Read as signed 32-bit and kept as unsigned; Save casts back, so -1 is held as 0xFFFFFFFF and
    // stored as -1 again.
    settings.ScreenTop = std::uint32_t(registry.ReadInteger("ScreenTop").value_or(0));
    settings.ScreenBottom = std::uint32_t(registry.ReadInteger("ScreenBottom").value_or(0));
    // Without a stored value, start-up loading is on.
    settings.LoadAtStartup = registry.ReadBool("LoadAtStartup").value_or(true);
    settings.LayerPanelHidden = registry.ValueExists("LayerPanel");
    settings.SafeAreaHidden = registry.ValueExists("SafeArea");
    settings.Project = registry.ReadString("Project").value_or(QString());
    for (int n = 0; n < CustomColourCount; ++n) {
        // Slots without a stored colour keep their default; Save writes only set slots, so it
        // never deletes a colour.
        if (const auto colour = registry.ReadInteger(QStringLiteral("CustomColor%1").arg(n)))
            settings.CustomColours[n] = std::uint32_t(*colour);
    }
    settings.TitleFile = registry.ReadString("TitleFile");
    // 0 and 1 are the only languages; anything else is clamped to one of them.
    settings.Language = readClamped(registry, "Language", 0, 1).value_or(0);
    for (int n = 0; n < RecentCount; ++n)
        settings.RecentFiles[n] = registry.ReadString(QStringLiteral("MenuFile%1").arg(n + 1)).value_or(QString());
    // Set only after every read has run.
    settings.ReadComplete = true;
    return settings;
}

bool EditorSettings::Save() const
{
    TNtRegistry registry;
    if (!registry.OpenKey(keyName(), true))
        return false;
    // Writes are chained with &= so one failure does not stop the later ones; the result is false
    // if any of them failed.
    bool ok = registry.WriteInteger("AlphaPattern", AlphaPattern);
    ok &= registry.WriteInteger("SafeX", SafeX);
    ok &= registry.WriteInteger("SafeY", SafeY);
    const auto writeOptional = [&](const QByteArray& name, const std::optional<int>& value) {
        if (value)
            ok &= registry.WriteInteger(QString::fromLatin1(name), *value);
    };
    writeOptional("WindowWidth", WindowWidth);
    writeOptional("WindowHeight", WindowHeight);
    writeOptional("WindowTop", WindowTop);
    writeOptional("WindowLeft", WindowLeft);
    for (int n = 0; n < ToolBarCount; ++n) {
        const QByteArray name = "ToolBar" + QByteArray::number(n + 1);
        writeOptional(name + "Top", ToolBars[std::size_t(n)].Top);
        writeOptional(name + "Left", ToolBars[std::size_t(n)].Left);
    }
    if (FontDialog)
        ok &= registry.WriteBinaryData("FontDialog", *FontDialog);
    ok &= registry.WriteInteger("ScreenTop", qint32(ScreenTop));
    ok &= registry.WriteInteger("ScreenBottom", qint32(ScreenBottom));
    ok &= registry.WriteString("TitleFile", TitleFile.value_or(QString()));
    ok &= registry.WriteInteger("Language", Language);
    ok &= registry.WriteInteger("VerticalSpeed", 0);
    for (int n = 0; n < RecentCount; ++n)
        ok &= registry.WriteString(QStringLiteral("MenuFile%1").arg(n + 1), RecentFiles[n]);
    ok &= registry.WriteBool("LoadAtStartup", LoadAtStartup);
    // Presence alone means hidden, so a shown item deletes its value.
    if (LayerPanelHidden)
        ok &= registry.WriteBool("LayerPanel", false);
    else if (registry.ValueExists("LayerPanel"))
        ok &= registry.DeleteValue("LayerPanel");
    if (SafeAreaHidden)
        ok &= registry.WriteBool("SafeArea", false);
    else if (registry.ValueExists("SafeArea"))
        ok &= registry.DeleteValue("SafeArea");
    ok &= registry.WriteString("Project", Project);
    for (int n = 0; n < CustomColourCount; ++n) {
        if (CustomColours[n])
            ok &= registry.WriteInteger(QStringLiteral("CustomColor%1").arg(n), qint32(*CustomColours[n]));
    }
    return ok;
}

bool ApplyWholeFontRecord(TNewFontDialog& Font, const QByteArray& Record)
{
    if (Record.isEmpty())
        return false;
    TNewFontDialog scratch;
    // Parsing into a scratch dialog leaves Font untouched unless the record is consumed exactly; a
    // record with trailing or missing bytes is rejected.
    if (scratch.LoadFromBytes(Record) != Record.size())
        return false;
    Font.AssignStyle(&scratch);
    return true;
}
