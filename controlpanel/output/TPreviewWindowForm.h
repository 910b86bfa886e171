// The borderless window that shows the card's screen preview full-screen on the secondary monitor.
// The card's preview thread only copies each frame into a shared double buffer and wakes the
// window's monitor thread; the monitor thread asks the GUI thread to repaint, and the GUI thread
// takes the newest frame when it paints. No widget is touched off the GUI thread.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QScreen;

// The frames between the card's preview thread (writer) and the window (reader). Shared, so a
// frame being copied while the window is freed still has a buffer to land in.
class TPreviewFrames {
public:
    // GUI thread: both buffers become Width x Height black pixels.
    void SetSize(int Width, int Height);
    QSize Size() const;

    // Any thread: copies the part of a packed BGRA frame that fits into the back buffer and
    // signals the event. Returns false when nothing was copied.
    bool Write(int Width, int Height, const uint8_t* Bytes);

    // Auto-reset event: true when signalled within Timeout; the signal is consumed.
    bool WaitForFrame(std::chrono::milliseconds Timeout);
    void Signal();

    // GUI thread: the newest complete frame (swapped in when a new one arrived since the last call).
    // The image wraps the buffer and is valid until the next call.
    QImage TakeNewest();

private:
    mutable std::mutex Mutex_;
    std::condition_variable Event_;
    bool Signalled_ = false;
    bool Fresh_ = false;
    int Width_ = 0;
    int Height_ = 0;
    std::vector<uint8_t> Front_;
    std::vector<uint8_t> Back_;
};

// The preview's image: the frame drawn from its top-left corner, scaled by ScaleX/ScaleY with
// nearest-neighbour sampling.
class TPreviewImage : public QWidget {
public:
    TPreviewImage(QWidget* Parent, std::shared_ptr<TPreviewFrames> Frames);
    void SetScale(double X, double Y);
    double ScaleX() const { return ScaleX_; }
    double ScaleY() const { return ScaleY_; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    std::shared_ptr<TPreviewFrames> Frames_;
    double ScaleX_ = 1.0;
    double ScaleY_ = 1.0;
};

// Waits for the frame event and asks the GUI thread to repaint the image.
class TMonitorThread {
public:
    TMonitorThread(TPreviewImage* Image, std::shared_ptr<TPreviewFrames> Frames);
    ~TMonitorThread(); // terminates, signals the event and waits
    TMonitorThread(const TMonitorThread&) = delete;
    TMonitorThread& operator=(const TMonitorThread&) = delete;

private:
    void Execute();

    TPreviewImage* Image_;
    std::shared_ptr<TPreviewFrames> Frames_;
    std::atomic<bool> Terminated_{false};
    std::thread Thread_;
};

class TPreviewWindowForm : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewWindowForm(QWidget* Parent = nullptr);
    ~TPreviewWindowForm() override;

    // The screen the window covers: the first one that is not the primary screen, or the only one.
    static QScreen* SecondaryScreen();
    // Where an image of ImageWidth x ImageHeight goes in a window of WindowSize: as large as fits
    // with its proportions kept, centred.
    static QRect FitImage(QSize WindowSize, int ImageWidth, int ImageHeight);

    // GUI thread: sizes the bitmap to the mode and clears it, and fits the image (ImageWidth wide,
    // ModeHeight high, so a 16:9 SD mode is widened) into the window, scaling the bitmap to it.
    void ShowMode(int ModeWidth, int ModeHeight, int ImageWidth);

    // Any thread (the card's preview thread): the frame goes into the bitmap and the monitor
    // thread is woken.
    void CopyFrame(int Width, int Height, const uint8_t* Bytes);
    const std::shared_ptr<TPreviewFrames>& Frames() const { return Frames_; }

    TPreviewImage* Image321 = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void FormCreate();
    void FormActivate();
    void FormDestroy();
    void PlaceImage();

    std::shared_ptr<TPreviewFrames> Frames_;
    std::unique_ptr<TMonitorThread> MonitorThread_;
    int ModeWidth_ = 0;
    int ModeHeight_ = 0;
    int ImageWidth_ = 0;
};
