// Taking content on air and off: what a click on a panel, a page file from automation, "Title
// Off" and the "Logo" button do to the four output layers. Moving content is handed to a player
// window (TPlayerWindow); still content is rendered into one output-sized picture and written by
// the layer queue, so the window never waits for a transition to finish. A page file is
// read and rendered on a thread of its own, so a click holds the window only briefly. Before new
// content goes on a layer, everything else playing there is closed.
//
// The main window owns one TTake and gives it what only a window has: the confirmation box, the
// panels of every store and logo tab, and the two title buttons.
#pragma once

#include "players/core/TPlayerWindow.h"
#include "air/panels/PageRoutines.h"
#include "air/transitions/Transitions.h"
#include "medialib/layers/LayerQueue.h"
#include "medialib/layers/ProgramLayers.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TBitmap32;
class TMemoryLayer;
class TTitlePanel;

class TTake : public QObject {
    Q_OBJECT
public:
    explicit TTake(QObject* parent = nullptr);
    ~TTake() override;

    // What the window supplies. Unset hooks behave as "no such thing": no confirmation asked, no
    // panels, no buttons.
    std::function<bool()> QueryChecked;                          // the "Confirm action" box
    std::function<bool()> AskExecute;                            // "E X E C U T E ?": true for Yes
    std::function<void(const QString&)> ShowError;               // a "Warning" box with OK
    // A message that closes itself and never waits: what a failure shows when nobody may be there
    // to answer a box, or when a box is open already.
    std::function<void(const QString&)> ShowNotice;
    std::function<std::vector<TTitlePanel*>(bool IsLogo)> Panels;
    std::function<void(bool Down)> SetOnOffDown;                 // the "Title Off" button
    std::function<void(bool Down)> SetLogoButtonDown;
    std::function<bool()> LogoButtonDown;
    std::function<StillTransitionSettings()> TransitionSettings;
    std::function<void(std::uint8_t KeyType)> SendKeyType;       // the keyer link, when present
    std::function<QByteArray()> DefaultCrawlData;                // the program's default text record
    std::function<bool()> ClockOnAir;                            // the on-air clock, when present
    std::function<void()> ClockOff;

    LayerQueue& Queue() { return *queue_; }

    // While one lives, what the take does was started by automation, GPI or the sequencer, not
    // by the operator at the window: a failure is logged and shown as a notice, never in a box.
    class Unattended {
    public:
        explicit Unattended(TTake& Take);
        ~Unattended();
        Unattended(const Unattended&) = delete;
        Unattended& operator=(const Unattended&) = delete;

    private:
        TTake& take_;
    };
    bool IsUnattended() const { return unattended_ > 0; }

    // A player that does not close within this time is given up on (logged), so a hung player
    // cannot freeze the release and with it the window.
    int PlayerCloseTimeoutMs = 5000;

    // Takes a page file on a layer. The page is read and rendered away from the window, and the
    // take finishes on the window's thread once it has been, after every take asked for before
    // it; Done then says whether it was taken (a player opened or the still page written). The
    // releases, the title buttons and takes of other content first finish the page takes asked
    // for before them.
    void TakePageFile(QWidget* Control, const QString& PageFile, bool IsLogo, bool Confirm, int GpiNumber, int Layer,
                      std::function<void(bool Taken)> Done = {});
    // The thread that reads the takes' pages has made its page object, as it does when it starts
    // with the output layers open: a take reads its page without making one.
    bool PageReaderPrepared() const;
    // Whether a page take is still being read or waits to finish.
    bool TakesPending() const;
    // Whether a take Panel asked for is still to finish, or a player opened for it still plays:
    // a panel that only stands in for a play-list row is kept until then.
    bool PanelInUse(const QObject* Panel) const;
    // Waits for the page takes asked for so far (each read is bounded by PageReadTimeoutMs) and
    // finishes them: what the caller does next follows them.
    void FinishPendingTakes() { finishPendingTakes(); }
    // How long a release waits for a page still being read before going on without it.
    int PageReadTimeoutMs = 10000;
    void TakePanel(TTitlePanel* Panel);
    // A click on a panel (or on one of its buttons: the panel is found from it).
    void ImageClick(QObject* Sender);
    void TakeTextItem(TTitlePanel* Panel);
    // Closes the players of the layer (but Except), after the releases asked for before it, and
    // then runs Then; nothing waits meanwhile. With TakeOff the closing players take the layer
    // off air, else they leave it for what follows. Returns whether it closes any player.
    bool ReleaseLayer(int Layer, bool TakeOff, TPlayerWindow* Except, std::function<void()> Then = {});
    // A player starts: its layer is released from everybody else, and its start goes on then.
    void ReleaseLayerFor(TPlayerWindow* Player);
    // Whether a release is still closing players.
    bool Releasing() const { return releasing_ || !releases_.empty(); }
    // The program closes: every layer's players close at once, each layer's one after the other
    // as a release closes them, and Then runs once all have ended or TimeoutMs has passed for
    // the slowest layer. Nothing waits for the output to show their last frames, no page take
    // still being read is finished any more, and later releases are not made: the program leaves.
    // Returns whether it closes any player.
    bool ReleaseAllForClose(int TimeoutMs, std::function<void()> Then);
    void PlayEnd(TTitlePanel* Panel);
    void PlayEndAndOff(TTitlePanel* Panel);
    void PlayTxtEnd(TTitlePanel* Panel);
    void TitleOnAirOff(bool IsLogo);
    void PlayPageSound();
    void OnOffClick();
    // The "Logo" button after it toggled to Down.
    void LogoBtnClick(bool Down);

    // A write on the layer that did not reach air (a take, a logo, "All Off") is logged and told
    // in a notice, never a box, with the layer and the reason; What names the write ("the take").
    // TellWhenNotOnAir gives the layer queue's Done that does so.
    void TellNotOnAir(int Layer, const QString& What, LayerWriteResult Result);
    LayerQueue::Done TellWhenNotOnAir(int Layer, const QString& What);

    // The layer has gone off air (automation, "All Off"): the panel whose content it showed is no
    // longer on air, unless it still plays on another layer.
    void LayerWentOff(int Layer);
    // The panel whose content is on the layer now (null for content from automation or none).
    TTitlePanel* PanelOnLayer(int Layer) const;

    TTitlePanel* CurrentLogoPanel() const;
    // The logo the "Logo" button shows again (a logo panel still marked on air at start).
    void SetCurrentLogoPanel(TTitlePanel* Panel);

    // Sound of the page being taken, for PlayPageSound.
    bool PageSoundOn = false;
    QString PageSoundFile;
    bool PageSoundLoop = false;
    int PageSoundLayer = 0;
    // The window that receives the page sound's graph events.
    QObject* SoundOwner = nullptr;

signals:
    // A still take's transition has been handed to the layer queue (for the window's busy
    // display and for tests that time a take).
    void stillTakeSubmitted(int Layer);

private:
    class PageReader;
    bool finishPageTake(QWidget* Control, const QString& PageFile, bool IsLogo, bool Confirm, int GpiNumber, int Layer,
                        PageForTake& Page);
    // Finishes the page takes whose pages have been read, oldest first.
    void finishReadTakes();
    // Waits for the page takes asked for so far and finishes them.
    void finishPendingTakes();
    bool releaseLayer(int Layer, bool TakeOff, TPlayerWindow* Except, std::function<void()> Then = {});
    // A still picture on the layer once its players have gone.
    void takeStill(int Layer, TBitmap32 Picture, bool IsLogo, TTitlePanel* Panel, bool Sound);
    // "Title Off" once the title layers are released.
    void titlesOff();
    // The logo button's picture (Down) or its off air, once the logo's layer is released.
    void showLogo(int LayerNumber, bool Down, TBitmap32 Picture);
    void nextRelease();
    bool confirmed();
    // Tells the operator of a failure that has been logged: a box for the operator's own take,
    // else (or while any box is open) the self-closing notice.
    void reportError(const QString& Text);
    bool boxOpen() const;
    void runStill(int Layer, const TBitmap32& Picture, bool Release);
    TPlayerWindow* openPlayer(TPlayerRequest request);
    TMemoryLayer* layer(int Number) const;
    // Panel now shows on Layer (null: something without a panel); the panel shown there before
    // loses its on-air mark, unless it is still on another layer.
    void panelTookLayer(int Layer, TTitlePanel* Panel);
    void clearPanelMark(int Layer);

    // The releases waiting for the one under way, in the order they were asked for.
    struct PendingRelease {
        TLayerRelease Release;
        std::function<void()> Then;
    };
    std::deque<PendingRelease> releases_;
    bool releasing_ = false;
    bool closing_ = false;
    int unattended_ = 0;
    int boxDepth_ = 0; // boxes this take has open
    int finishing_ = 0;
    std::unique_ptr<PageReader> reader_;
    LayerQueue* queue_ = nullptr;
    QPointer<TTitlePanel> currentLogoPanel_;
    std::array<QPointer<TTitlePanel>, ProgramLayers::Count> layerPanels_;
    // The panel each open player plays for, to hand the layer to it when the player starts.
    std::vector<std::pair<std::uint64_t, QPointer<TTitlePanel>>> playerPanels_; // by player serial
};
