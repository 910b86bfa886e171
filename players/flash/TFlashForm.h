// The Flash window: plays one Flash movie (".swf") onto one video layer. Every picture the
// player component paints becomes the frame picture, squeezed to 720 wide on an SD 16:9 output,
// and is handed to a writer thread that puts the newest picture into the layer: a picture still
// waiting when a newer one comes is dropped, the newest always lands, and the window never waits
// for the compositor. The frame picture, the preview and the writer share the player's picture
// (a new image at every picture): on the window's thread nothing copies it.
// The preview shows what went out, over a checkerboard where the movie is transparent.
//
// A held window (WaitForStart) writes nothing until "Move" or a GPI start; meanwhile its preview
// shows the movie's first picture, taken by a second player that is dropped once it has painted.
// Closing the window stops the movie; the writer lands the last picture, clears the layer (unless
// Replaced; a play that wrote nothing only takes it off air), waits (bounded) for the drain, and
// then the window calls OnEndPlay with the panel. Nothing on the GUI thread waits for the layer.
//
// As a player of the take (TPlayerWindow, kind Flash): the play's start, at once or by "Move",
// first hands the window to OnStartPlay so the take releases the layer from other players; a GPI
// start reaches a held window through StartHeld.
#pragma once

#include "players/core/TPlayerDialog.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <memory>

class LatestFrameWriter;
class QLabel;
class QPushButton;
class TFlashPlayer;
class TMemoryLayer;

// The preview: the last frame written (Format_ARGB32, the output's size), drawn at a scale over
// 7 x 7 checkerboard squares; none at first.
class TFlashPreview : public QWidget {
    Q_OBJECT
public:
    explicit TFlashPreview(QWidget* parent = nullptr);
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& Picture);
    double Scale() const { return scale_; }
    void SetScale(double Scale) { scale_ = Scale; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QImage checkerboard_;
    double scale_ = 1.0;
};

class TFlashForm : public TPlayerDialog {
    Q_OBJECT
public:
    // Panel: the owner, handed to OnEndPlay. Layer may be null (nothing is written then).
    TFlashForm(QWidget* Panel, TMemoryLayer* Layer, bool WaitForStart, const QString& FileName);
    ~TFlashForm() override;

    TPlayerKind Kind() const override { return TPlayerKind::Flash; }
    int Layer() const override { return layerNumber_; }
    void StartHeld() override { GpiStart(); }

    TMemoryLayer* OutputLayer() const { return layer_; }
    const QString& FileName() const { return fileName_; }
    QPushButton* btCancel = nullptr;
    QPushButton* btStop = nullptr;
    TFlashPreview* ImgView321 = nullptr;
    QLabel* lbError = nullptr;          // why the movie does not play; hidden while it does
    TFlashPlayer* feFlashPlayerComp1 = nullptr;
    const QImage& FramePicture() const { return frame_; }
    int FramesWritten() const;
    // Pictures a newer one replaced before they reached the layer.
    int FramesDropped() const;

    // The GPI start: presses "Move" (queued, as a key press would be) on a held window whose
    // button is still enabled; anything else is left alone.
    void GpiStart();
    void btStopClick();

protected:
    bool StopPlay() override;
    QWidget* EndOwner() const override { return parentWidget(); }

private:
    void startPlay();
    void feFlashPlayerComp1Paint();
    void showFirstPicture();

    TMemoryLayer* layer_ = nullptr;
    int layerNumber_ = 0;
    QString fileName_;
    QImage frame_;
    std::unique_ptr<TFlashPlayer> firstPicture_;
    std::unique_ptr<LatestFrameWriter> writer_;
};

// Installs the creator of the Flash kind: the window on the output layer of the request, shown at
// once (a program calls it once at start-up).
void RegisterFlashPlayer();
