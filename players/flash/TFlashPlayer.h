// The Flash player component of the Flash window: plays one movie file and raises Paint for
// every picture that differs from the one before.
//
// The movie runs in an open-source WebAssembly Flash emulator inside a web engine page that is
// rendered off screen (its view is never mapped on a desktop): the page kept from the last play
// when there is one (`FlashPage`), so only the first movie waits for the engine to start. A
// picture is read from the page's surface when the page has rendered anew (a page whose movie
// stands still is not shown anew, and is not read), at most once per output frame over time
// (`ReadPacer`); it is compared with the last picture, and only a picture that differs is painted.
// The engine renders and is read on the GUI thread only. The emulator's files are
// installed into the build tree at configure time (OMBRIX_FLASH_EMULATOR_DIR overrides where
// they are looked for) and served from the loopback interface: nothing is fetched at run time.
//
// Everything runs in the GUI thread; loading is asynchronous and never blocks it. A failure to
// start (no emulator files, no loopback port, a movie the emulator refuses) raises Failed, leaves
// LastError set, and no Paint is raised.
#pragma once

#include "players/flash/ReadPacer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <QPointer>

#include <atomic>
#include <memory>

class FlashPage;
class QQuickWidget;

class TFlashPlayer : public QObject {
    Q_OBJECT
public:
    // The component is sized to what the output needs; outside sizes are kept to this.
    static constexpr int MaxSide = 4096;

    explicit TFlashPlayer(QObject* Owner = nullptr);
    ~TFlashPlayer() override;

    // Setting a movie (re)starts the play of that file from its beginning, not paused.
    void SetMovie(const QString& FileName);
    QString Movie() const { return movie_; }
    void SetSize(int Width, int Height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetPause(bool Value);
    bool Pause() const { return pause_; }
    void SetVolume(int Value);          // 0..100
    int Volume() const { return volume_; }
    void SetSkin(const QString& Value) { skin_ = Value; }
    QString Skin() const { return skin_; }

    // The last picture taken: Width x Height, 32-bit ARGB; null before the first Paint.
    const QImage& FrameBuffer() const { return frame_; }
    QString LastError() const { return lastError_; }
    // Pictures read from the page so far: one for each picture the page has shown anew.
    int PicturesRead() const { return reads_; }

    // The web engine's process that renders the movie; 0 while none does.
    qint64 RendererPid() const;

    // Where the emulator's files are looked for.
    static QString EmulatorDir();

signals:
    // A new picture in FrameBuffer: a new image each time, so a receiver may keep it shared.
    void Paint();
    // The movie cannot be played; Text says why (also in LastError).
    void Failed(const QString& Text);

private:
    void fail(const QString& text);
    // Reads the page once it has rendered anew, as soon as the pacer lets it.
    void schedulePicture();
    void takePicture();
    // The view's scene widget the page is drawn into; null when the view has none.
    QQuickWidget* surface();
    void runScript(const QString& script);

    QString movie_;
    QString skin_;
    int width_ = 720;
    int height_ = 576;
    bool pause_ = false;
    int volume_ = 50;
    QImage frame_;
    QImage lastRead_;   // the page's picture as last read, before conversion
    QString lastError_;
    QTimer pictureTimer_;
    int frameMs_ = 40;
    QElapsedTimer clock_;
    ReadPacer pacer_;
    bool taking_ = false;       // the play has drawn its first frames: its pictures are read
    QPointer<QQuickWidget> surface_;
    // Set when the page's scene has rendered (on the thread that renders it).
    std::atomic<bool> rendered_ {true};
    int play_ = 0;      // the page's number of this player's play
    int reads_ = 0;
    // Taken from the page kept between plays, given back at the end.
    std::unique_ptr<FlashPage> page_;
};
