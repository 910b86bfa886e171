// The settings a page panel plays its file with, kept apart from the panel's widget so they
// read, write and test without a window: each setter acts only on a change, then writes its
// registry value (a value equal to its default is deleted instead) while writing is enabled, and
// tells the owner what changed so the widget can redraw. The same settings go to and come from
// the panel's "Title" element of the set-up XML.
//
// Registry values live under "\Software\Ombrix\Ombrix Air\" + StoreKey and are named by the
// setting followed by Index ("X7" for store panel 7, "X" for a logo panel).
#pragma once

#include "medialib/settings/PanelValueStore.h"
#include "players/core/TPlayerWindow.h"
#include "platform/system/SettingsKeys.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class QDomElement;
class TMemoryLayer;

class TPanelSettings {
public:
    static constexpr const char* RegistryBase = ombrix::SettingsKeys::Playout;
    static constexpr int NoLayer = -1;

    enum class Setting {
        FileName, X, Y, Resize, ResizeWidth, ResizeHeight, Notes, Loop, LoopToEnd, ShowFrame, AudioDelay,
        AviWithAlpha, Revers, Paused, LastFrameTime, LayerFlag, Mixing, HideLogo, GpiNumber, MasterAlpha,
        KeyType, OnAir, CrawlData, AspectRatio16x9, OutputLayer, GpiButtonVisible,
    };

    // OutputSD16x9: whether the output is a 720-wide 16:9 one (the 16:9 flag's default, and the
    // only output on which a stored 16:9 flag is read).
    TPanelSettings(const QString& StoreKey, const QString& Index, bool IsLogo, bool OutputSD16x9);
    TPanelSettings(const TPanelSettings&) = delete;
    TPanelSettings& operator=(const TPanelSettings&) = delete;

    // Called after every change, with the setting that changed.
    std::function<void(Setting)> OnChanged;

    const QString& StoreKey() const { return storeKey_; }
    const QString& Index() const { return store_.Index(); }
    void SetIndex(const QString& Index) { store_.SetIndex(Index); }
    bool IsLogo() const { return isLogo_; }
    // The full registry key of the panel's values.
    const QString& RegistryKey() const { return store_.Key(); }
    bool RegistryReady() const { return store_.Writable(); }
    void SetRegistryReady(bool Ready) { store_.SetWritable(Ready); }

    const QString& FileName() const { return fileName_; }
    bool IsStream() const { return isStream_; }
    std::int64_t FileTime() const { return fileTime_; }
    std::int32_t X() const { return x_; }
    std::int32_t Y() const { return y_; }
    bool Resize() const { return resize_; }
    std::int32_t ResizeWidth() const { return resizeWidth_; }
    std::int32_t ResizeHeight() const { return resizeHeight_; }
    const QString& Notes() const { return notes_; }
    bool Loop() const { return loop_; }
    bool LoopToEnd() const { return loopToEnd_; }
    std::int32_t ShowFrame() const { return showFrame_; }
    std::int32_t AudioDelay() const { return audioDelay_; }
    bool AviWithAlpha() const { return aviWithAlpha_; }
    bool Revers() const { return revers_; }
    bool Paused() const { return paused_; }
    std::int32_t LastFrameTime() const { return lastFrameTime_; }
    bool LayerFlag() const { return layerFlag_; }
    bool Mixing() const { return mixing_; }
    bool HideLogo() const { return hideLogo_; }
    std::int32_t GpiNumber() const { return gpiNumber_; }
    std::uint8_t MasterAlpha() const { return masterAlpha_; }
    std::uint8_t KeyType() const { return keyType_; }
    bool OnAir() const { return onAir_; }
    // The crawl settings record of a text item; empty when the panel has none.
    const QByteArray& CrawlData() const { return crawlData_; }
    bool HasCrawlData() const { return !crawlData_.isEmpty(); }
    bool AspectRatio16x9() const { return wide16x9_; }
    // A program layer, or NoLayer.
    int OutputLayerNumber() const { return layer_; }
    // The open output layer of that number; null without one.
    TMemoryLayer* Layer() const;
    bool GpiButtonVisible() const { return gpiButtonVisible_; }
    // The play settings a clip or sequence window and the clip options dialog take from the panel.
    TClipSettings ClipSettings() const;
    // Takes back what those windows and the dialog change, through the setters: every clip field
    // but the level, which has its own dialog and which the players only read.
    void SetClipSettings(const TClipSettings& Clip);

    // Also sets IsStream (the name ends in ".m3u8", any case) and FileTime (0 when it cannot
    // be read); always tells the owner so the hint is refreshed.
    void SetFileName(const QString& Value);
    void SetX(std::int32_t Value);
    void SetY(std::int32_t Value);
    void SetResize(bool Value);
    void SetResizeWidth(std::int32_t Value);
    void SetResizeHeight(std::int32_t Value);
    void SetNotes(const QString& Value);
    void SetLoop(bool Value);
    void SetLoopToEnd(bool Value);
    void SetShowFrame(std::int32_t Value);
    void SetAudioDelay(std::int32_t Value);
    void SetAviWithAlpha(bool Value);
    void SetRevers(bool Value);
    void SetPaused(bool Value);
    void SetLastFrameTime(std::int32_t Value);
    void SetLayerFlag(bool Value);
    void SetMixing(bool Value);
    void SetHideLogo(bool Value);
    void SetGpiNumber(std::int32_t Value);
    void SetMasterAlpha(std::uint8_t Value);
    void SetKeyType(std::uint8_t Value);
    void SetOnAir(bool Value);
    // An empty record removes the panel's record. A record that does not parse is refused.
    bool SetCrawlData(const QByteArray& Value);
    void SetAspectRatio16x9(bool Value);
    // A program layer's number selects it; anything else means none (never written to the registry).
    void SetOutputLayer(int Number);
    void SetOutputLayer(const TMemoryLayer* Layer);
    // Not a registry value: shown state of the GPI button, kept for the set-up XML.
    void SetGpiButtonVisible(bool Value);

    // Every setting back to its default through the setters; the layer and the 16:9 flag stay.
    void Clear();
    // Reads every stored value; RegistryReady is off meanwhile and on afterwards, also when the
    // key does not exist or the reading is cut short by an exception. Values out of their range are ignored (the setting keeps its value).
    void ReadRegistry();
    // The defaults for new clip panels ("Title_XPos", ...) under RegistryBase.
    void WriteDefaults() const;
    // True for a stream, when the file's last-write time cannot be read, or when it is the
    // time stored when the file was assigned.
    bool IsThumbnailCurrent() const;

    // Adds the "Title" element with every setting that differs from its default.
    void WriteXml(QDomElement& Parent) const;
    // Reads a "Title" element through the setters (so everything read is also stored); elements
    // that are absent or whose value does not parse keep the setting as it is.
    void ReadXml(const QDomElement& Element);

private:
    void changed(Setting setting);

    QString storeKey_;
    PanelValueStore store_;
    bool isLogo_ = false;
    bool outputSD16x9_ = false;

    QString fileName_;
    bool isStream_ = false;
    std::int64_t fileTime_ = 0;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    bool resize_ = false;
    std::int32_t resizeWidth_ = -1;
    std::int32_t resizeHeight_ = -1;
    QString notes_;
    bool loop_ = true;
    bool loopToEnd_ = true;
    std::int32_t showFrame_ = -1;
    std::int32_t audioDelay_ = 300;
    bool aviWithAlpha_ = false;
    bool revers_ = false;
    bool paused_ = false;
    std::int32_t lastFrameTime_ = 0;
    bool layerFlag_ = false;
    bool mixing_ = true;
    bool hideLogo_ = false;
    std::int32_t gpiNumber_ = -1;
    std::uint8_t masterAlpha_ = 255;
    std::uint8_t keyType_ = 3;
    bool onAir_ = false;
    QByteArray crawlData_;
    bool wide16x9_ = false;
    int layer_ = NoLayer;
    bool gpiButtonVisible_ = false;
};
