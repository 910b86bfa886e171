// The editor's settings under "\Software\Ombrix\Editor". Reading gives every value with whether
// it was present, since some settings mean something by their presence alone ("LayerPanel",
// "SafeArea": present means the item starts hidden). Values from the key are limited to what the
// window can use, so a hand-edited or damaged key never sizes anything absurdly.
#pragma once

#include "editor/canvas/AlphaPatterns.h"
#include "platform/system/SettingsKeys.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class TNewFontDialog;

struct EditorSettings {
    static constexpr const char* Key = ombrix::SettingsKeys::Editor;
    static constexpr int DefaultAlphaPattern = 2;
    static constexpr int DefaultSafeMargin = 20;
    static constexpr int MinClientWidth = 966;
    static constexpr int MinClientHeight = 707;
    static constexpr int MaxClientSize = 16384;
    static constexpr int RecentCount = 4;
    static constexpr int CustomColourCount = 14;
    static constexpr int ToolBarCount = 6;

    bool KeyOpened = false;     // the key existed and could be opened
    bool ReadComplete = false;  // and every value read without an error

    int AlphaPattern = DefaultAlphaPattern;
    int SafeX = DefaultSafeMargin;
    int SafeY = DefaultSafeMargin;
    std::optional<int> WindowWidth;
    std::optional<int> WindowHeight;
    std::optional<int> WindowTop;
    std::optional<int> WindowLeft;
    // "ToolBar" + n + "Top" and "Left" (n = 1 to 6): where each toolbar stood in the window; a
    // toolbar is placed only when both values are present.
    struct ToolBarPlace {
        std::optional<int> Top;
        std::optional<int> Left;
    };
    std::array<ToolBarPlace, ToolBarCount> ToolBars {};
    std::optional<QByteArray> FontDialog;
    std::uint32_t ScreenTop = 0;
    std::uint32_t ScreenBottom = 0;
    bool LoadAtStartup = true;
    bool LayerPanelHidden = false;  // "LayerPanel" present
    bool SafeAreaHidden = false;    // "SafeArea" present
    QString Project;
    std::array<std::optional<std::uint32_t>, CustomColourCount> CustomColours {};
    std::optional<QString> TitleFile;
    int Language = 0;
    std::array<QString, RecentCount> RecentFiles {};

    // Reads the key; a missing key leaves the defaults with KeyOpened false.
    static EditorSettings Load();
    // Writes everything back, creating the key when missing; never fails visibly (closing must
    // never fail because of the settings), so the result is only for the log.
    bool Save() const;

    // Safe margins limited so the safe area keeps at least 4 x 4 pixels of a Width x Height page.
    static int ClampSafeMargin(int Margin, int PageSize);
};

// Applies a stored page-font record only when the whole value reads as one record, so a cut-short
// or padded value leaves the font as it was. True when applied.
bool ApplyWholeFontRecord(TNewFontDialog& Font, const QByteArray& Record);
