// What the remote control reaches of the playout window (IPlayoutWindow), answered from the
// window's controls: its take and panels, "Title Off" and "Logo", the clock and the status bar's
// keyer line. The window owns it and hands it to the remote control it creates.
#pragma once

#include "air/remote/IPlayoutWindow.h"

namespace air {

class TMainForm;

class PlayoutWindowLink : public IPlayoutWindow {
public:
    explicit PlayoutWindowLink(TMainForm& Form);
    PlayoutWindowLink(const PlayoutWindowLink&) = delete;
    PlayoutWindowLink& operator=(const PlayoutWindowLink&) = delete;

    TTake& Take() override;
    QWidget* Window() override;
    std::vector<TTitlePanel*> AllStorePanels() const override;
    std::vector<TTitlePanel*> AllLogoPanels() const override;
    void ImageClick(TTitlePanel* Panel) override;
    bool TitlesOnAir() const override;
    bool LogoOnAir() const override;
    void TitlesOff(bool Ask) override;
    void LogoOff() override;
    void TitleButtonsUp() override;
    bool ClockOnAir() const override;
    void TakeClockOff() override;
    void ShowKeyerStatus(const QString& Text) override;
    void KeyerDefaultLearnt(std::uint8_t Type) override;
    void ShowAutomationStatus(const QString& Text) override;

private:
    TMainForm& form_;
};

} // namespace air
