// The settings of one of the editor's layer panels, apart from its widget so they read, write
// and test without a window. The editor only changes the file name, the GPI number and the
// on-air mark; the other settings are what the playout program's panels play a file with, kept
// so that a panel's stored values survive the editor untouched until the panel is cleared.
//
// Values live under "\Software\Ombrix\Editor\" + Section, each named by the setting followed by
// the panel's Index ("FileName2"); each setter acts only on a change, writes its value (deleted
// at its default) and then tells the owner what changed.
#pragma once

#include "medialib/settings/PanelValueStore.h"
#include "platform/system/SettingsKeys.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class LayerPanelSettings {
public:
    static constexpr const char* RegistryBase = ombrix::SettingsKeys::Editor;

    enum class Setting {
        FileName, X, Y, Notes, Loop, LoopToEnd, AviWithAlpha, Revers, LastFrameTime, LayerFlag, Mixing,
        HideLogo, ShowFrame, GpiNumber, MasterAlpha, OnAir, CrawlData,
    };

    LayerPanelSettings(const QString& Section, const QString& Index);
    LayerPanelSettings(const LayerPanelSettings&) = delete;
    LayerPanelSettings& operator=(const LayerPanelSettings&) = delete;

    // Called after every change, with the setting that changed; SetFileName calls it always.
    std::function<void(Setting)> OnChanged;

    const QString& RegistryKey() const { return store_.Key(); }
    const QString& Index() const { return store_.Index(); }
    bool RegistryWritable() const { return store_.Writable(); }

    const QString& FileName() const { return fileName_; }
    // The file's last-write time when the name was set; 0 when it could not be read.
    std::int64_t FileTime() const { return fileTime_; }
    std::int32_t X() const { return x_; }
    std::int32_t Y() const { return y_; }
    const QString& Notes() const { return notes_; }
    bool Loop() const { return loop_; }
    bool LoopToEnd() const { return loopToEnd_; }
    bool AviWithAlpha() const { return aviWithAlpha_; }
    bool Revers() const { return revers_; }
    std::int32_t LastFrameTime() const { return lastFrameTime_; }
    bool LayerFlag() const { return layerFlag_; }
    bool Mixing() const { return mixing_; }
    bool HideLogo() const { return hideLogo_; }
    std::int32_t ShowFrame() const { return showFrame_; }
    std::int32_t GpiNumber() const { return gpiNumber_; }
    std::uint8_t MasterAlpha() const { return masterAlpha_; }
    bool OnAir() const { return onAir_; }
    // The crawl settings record; empty when the panel has none.
    const QByteArray& CrawlData() const { return crawlData_; }

    void SetFileName(const QString& Value);
    void SetX(std::int32_t Value);
    void SetY(std::int32_t Value);
    void SetNotes(const QString& Value);
    void SetLoop(bool Value);
    void SetLoopToEnd(bool Value);
    void SetAviWithAlpha(bool Value);
    void SetRevers(bool Value);
    void SetLastFrameTime(std::int32_t Value);
    void SetLayerFlag(bool Value);
    void SetMixing(bool Value);
    void SetHideLogo(bool Value);
    void SetShowFrame(std::int32_t Value);
    // Every number <= 0 means no GPI and is not stored.
    void SetGpiNumber(std::int32_t Value);
    void SetMasterAlpha(std::uint8_t Value);
    void SetOnAir(bool Value);
    // An empty record removes the panel's record; a record that is not whole is refused (false).
    bool SetCrawlData(const QByteArray& Value);

    // Reads every stored value, writing off meanwhile and on again afterwards however the
    // reading ends. A missing key changes nothing. Values of the wrong kind or out of range are
    // ignored: the setting keeps its value.
    void LoadFromRegistry();
    // Every setting back to its default through its setter, so every stored value is deleted.
    void ClearSettings();

private:
    void changed(Setting setting);

    PanelValueStore store_;
    QString fileName_;
    std::int64_t fileTime_ = 0;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    QString notes_;
    bool loop_ = true;
    bool loopToEnd_ = true;
    bool aviWithAlpha_ = false;
    bool revers_ = false;
    std::int32_t lastFrameTime_ = 0;
    bool layerFlag_ = false;
    bool mixing_ = true;
    bool hideLogo_ = false;
    std::int32_t showFrame_ = -1;
    std::int32_t gpiNumber_ = -1;
    std::uint8_t masterAlpha_ = 255;
    bool onAir_ = false;
    QByteArray crawlData_;
};
