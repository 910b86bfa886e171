// The secondary-monitor preview: a shared double buffer filled on the card's thread, a monitor
// thread that turns the frame event into a queued repaint, and the image painted on the GUI thread.
#include "controlpanel/output/TPreviewWindowForm.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- frames ----

void TPreviewFrames::SetSize(int Width, int Height)
{
    // Negative sizes become 0, so the buffer size below is never a product of negative numbers; a
    // 0 size leaves both buffers empty, and TakeNewest then returns a null image.
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    std::lock_guard lock(Mutex_);
    Width_ = Width;
    Height_ = Height;
    // Four bytes per pixel: 1920 x 1080 gives 8,294,400 bytes per buffer, all zero, which the
    // RGB32 image in TakeNewest shows as black.
    Front_.assign(size_t(Width) * size_t(Height) * 4, 0);
    Back_.assign(Front_.size(), 0);
    // Cleared with the buffers, so the next paint shows the black front buffer until a frame of
    // the new size arrives.
    Fresh_ = false;
}

QSize TPreviewFrames::Size() const
{
    std::lock_guard lock(Mutex_);
    return {Width_, Height_};
}

bool TPreviewFrames::Write(int Width, int Height, const uint8_t* Bytes)
{
    if (!Bytes || Width <= 0 || Height <= 0)
        return false;
    {
        std::lock_guard lock(Mutex_);
        // A frame of another size than the bitmap (a mode change under way) is clipped to it.
        const int columns = std::min(Width, Width_);
        const int rows = std::min(Height, Height_);
        if (columns <= 0 || rows <= 0)
            return false;
        // Row by row, because the source stride (Width x 4) and the target stride (Width_ x 4) can
        // differ.
        for (int y = 0; y < rows; ++y)
            std::memcpy(Back_.data() + size_t(y) * size_t(Width_) * 4, Bytes + size_t(y) * size_t(Width) * 4,
                        size_t(columns) * 4);
        // The mutex is held through the copy, so TakeNewest never swaps in a half-written back
        // buffer.
        Fresh_ = true;
    }
    // Called after the lock's scope ends, because Signal locks the same mutex, which is not
    // recursive.
    Signal();
    return true;
}

void TPreviewFrames::Signal()
{
    {
        std::lock_guard lock(Mutex_);
        // Set under the lock, so a WaitForFrame that begins after this notify still sees the
        // signal through its predicate.
        Signalled_ = true;
    }
    Event_.notify_one();
}

bool TPreviewFrames::WaitForFrame(std::chrono::milliseconds Timeout)
{
    std::unique_lock lock(Mutex_);
    // The predicate sends wake-ups without a signal back to waiting, and it returns at once if the
    // signal came before the wait.
    const bool signalled = Event_.wait_for(lock, Timeout, [this] { return Signalled_; });
    // Always cleared: several Writes before one wait give a single wake-up, which makes this an
    // auto-reset event.
    Signalled_ = false;
    return signalled;
}

QImage TPreviewFrames::TakeNewest()
{
    std::lock_guard lock(Mutex_);
    if (Fresh_) {
        // A swap, not a copy: the old front becomes the back buffer that the next Write
        // overwrites.
        Front_.swap(Back_);
        Fresh_ = false;
    }
    // The image wraps Front_ without copying it; only SetSize and the swap above change Front_, so
    // Write on another thread does not disturb a paint.
    if (Width_ <= 0 || Height_ <= 0)
        return {};
    // The preview shows the fill: the key's alpha is not a picture of its own.
    return QImage(Front_.data(), Width_, Height_, Width_ * 4, QImage::Format_RGB32);
}

// ---- image ----

TPreviewImage::TPreviewImage(QWidget* Parent, std::shared_ptr<TPreviewFrames> Frames)
    : QWidget(Parent), Frames_(std::move(Frames))
{
    // paintEvent fills its whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewImage::SetScale(double X, double Y)
{
    ScaleX_ = X;
    ScaleY_ = Y;
    update();
}

void TPreviewImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black first, so a null frame and any part outside the scaled frame show black.
    painter.fillRect(rect(), Qt::black);
    const QImage frame = Frames_->TakeNewest();
    if (frame.isNull())
        return;
    // Nearest-neighbour keeps single-pixel lines of the output crisp in the preview.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // PlaceImage sets the scales so the scaled frame fills this widget; a 720 x 576 mode placed
    // 1024 x 576 gives ScaleX 1.422 and ScaleY 1.
    const QRectF target(0, 0, frame.width() * ScaleX_, frame.height() * ScaleY_);
    painter.drawImage(target, frame, QRectF(frame.rect()));
}

// ---- monitor thread ----

TMonitorThread::TMonitorThread(TPreviewImage* Image, std::shared_ptr<TPreviewFrames> Frames)
    : Image_(Image), Frames_(std::move(Frames))
{
    // Started last: Image_ and Frames_, which Execute reads, are declared before Thread_ and are
    // already set.
    Thread_ = std::thread([this] { Execute(); });
}

TMonitorThread::~TMonitorThread()
{
    // Set before Signal, so the woken thread sees it and leaves the loop before the join.
    Terminated_ = true;
    Frames_->Signal();
    if (Thread_.joinable())
        Thread_.join();
}

void TMonitorThread::Execute()
{
    while (!Terminated_) {
        // The 40 ms timeout lets the loop check Terminated_ even when no frame comes; a wake-up
        // after termination posts no repaint.
        if (!Frames_->WaitForFrame(std::chrono::milliseconds(40)) || Terminated_)
            continue;
        // update() belongs to the GUI thread; a call queued for a freed image is dropped.
        QMetaObject::invokeMethod(Image_, [image = Image_] { image->update(); }, Qt::QueuedConnection);
    }
}

// ---- window ----

TPreviewWindowForm::TPreviewWindowForm(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Frames_(std::make_shared<TPreviewFrames>())
{
    setWindowTitle(QStringLiteral("Preview"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // A child of the window, which deletes it; it is created before FormCreate because the monitor
    // thread needs its pointer.
    Image321 = new TPreviewImage(this, Frames_);
    FormCreate();
}

TPreviewWindowForm::~TPreviewWindowForm()
{
    // The monitor thread is joined here, before QWidget's destructor deletes Image321.
    FormDestroy();
}

void TPreviewWindowForm::FormCreate()
{
    MonitorThread_ = std::make_unique<TMonitorThread>(Image321, Frames_);
}

void TPreviewWindowForm::FormDestroy()
{
    MonitorThread_.reset();
}

QScreen* TPreviewWindowForm::SecondaryScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : screens) {
        if (screen != primary)
            return screen;
    }
    // Also the result when there is only one screen.
    return primary;
}

void TPreviewWindowForm::FormActivate()
{
    if (QScreen* screen = SecondaryScreen()) {
        // The native window may not exist yet; setGeometry alone then places the window.
        if (windowHandle())
            windowHandle()->setScreen(screen);
        setGeometry(screen->geometry());
    }
    setCursor(Qt::BlankCursor);
    Image321->setCursor(Qt::BlankCursor);
}

void TPreviewWindowForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Runs on every show, so the window moves to the secondary screen each time it appears.
    FormActivate();
}

void TPreviewWindowForm::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // Every resize, including the one from FormActivate's setGeometry, fits the image again.
    PlaceImage();
}

QRect TPreviewWindowForm::FitImage(QSize WindowSize, int ImageWidth, int ImageHeight)
{
    if (ImageWidth <= 0 || ImageHeight <= 0 || WindowSize.isEmpty())
        return {};
    const double byWidth = double(WindowSize.width()) / ImageWidth;
    const double byHeight = double(WindowSize.height()) / ImageHeight;
    int width = 0;
    int height = 0;
    // The smaller ratio limits the size. Example: a 1920 x 1200 window and a 720 x 576 image give
    // byWidth 2.667 and byHeight 2.083, so the height is 1200, the width lround(1500.0) = 1500,
    // and x = (1920 - 1500) / 2 = 210.
    if (byWidth >= byHeight) {
        height = WindowSize.height();
        width = int(std::lround(byHeight * ImageWidth));
    } else {
        width = WindowSize.width();
        height = int(std::lround(byWidth * ImageHeight));
    }
    return {(WindowSize.width() - width) / 2, (WindowSize.height() - height) / 2, width, height};
}

void TPreviewWindowForm::ShowMode(int ModeWidth, int ModeHeight, int ImageWidth)
{
    ModeWidth_ = ModeWidth;
    ModeHeight_ = ModeHeight;
    ImageWidth_ = ImageWidth;
    Frames_->SetSize(ModeWidth, ModeHeight);
    PlaceImage();
}

void TPreviewWindowForm::PlaceImage()
{
    // The place is fitted to ImageWidth x ModeHeight, but the scale maps ModeWidth to it. Example:
    // mode 720 x 576 with ImageWidth 1024 in a 1920 x 1080 window gives a place of 1920 x 1080,
    // ScaleX 2.667 and ScaleY 1.875.
    const QRect place = FitImage(size(), ImageWidth_, ModeHeight_);
    if (place.isEmpty() || ModeWidth_ <= 0 || ModeHeight_ <= 0) {
        // An empty geometry hides the image until both a mode and a window size are known.
        Image321->setGeometry(QRect());
        return;
    }
    Image321->setGeometry(place);
    Image321->SetScale(double(place.width()) / ModeWidth_, double(place.height()) / ModeHeight_);
}

void TPreviewWindowForm::CopyFrame(int Width, int Height, const uint8_t* Bytes)
{
    // Write's result is not used: a frame that does not fit is simply not shown.
    Frames_->Write(Width, Height, Bytes);
}
