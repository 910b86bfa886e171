// What the remote control needs from the playout window: its take, its panels, the title buttons,
// the clock and the place where the keyer link's state shows. The window implements it; the remote
// control keeps no other hold on the window, so panel commands, GPI and automation can be read
// apart from the window's widgets.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class QWidget;
class TTake;
class TTitlePanel;

class IPlayoutWindow {
public:
    virtual ~IPlayoutWindow() = default;

    virtual TTake& Take() = 0;
    // The window itself: the owner of what an automation take opens.
    virtual QWidget* Window() = 0;
    // Every store panel, store after store.
    virtual std::vector<TTitlePanel*> AllStorePanels() const = 0;
    // The logo panels that exist, in their order.
    virtual std::vector<TTitlePanel*> AllLogoPanels() const = 0;
    // Takes Panel as the operator's click on it does.
    virtual void ImageClick(TTitlePanel* Panel) = 0;

    // "Title Off" is down while still titles are on air, "Logo" while the logo is.
    virtual bool TitlesOnAir() const = 0;
    virtual bool LogoOnAir() const = 0;
    // The still titles off as "Title Off" takes them. Ask: the button goes up first and the
    // "Confirm action" box is asked as usual; otherwise nobody is asked (nobody is at the window).
    virtual void TitlesOff(bool Ask) = 0;
    // The logo off as releasing "Logo" takes it.
    virtual void LogoOff() = 0;
    // Both title buttons up without acting: the layers were emptied by other means.
    virtual void TitleButtonsUp() = 0;

    virtual bool ClockOnAir() const = 0;
    virtual void TakeClockOff() = 0;

    // The keyer link's state line, and the keyer type the control panel reported.
    virtual void ShowKeyerStatus(const QString& Text) = 0;
    virtual void KeyerDefaultLearnt(std::uint8_t Type) = 0;
    // The automation port's state line: empty while it listens, or until it opens.
    virtual void ShowAutomationStatus(const QString& Text) = 0;
};
