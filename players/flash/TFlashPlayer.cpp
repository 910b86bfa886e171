#include "players/flash/TFlashPlayer.h"

#include "medialib/layers/OutputFrameRate.h"
#include "players/flash/FlashPage.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEngineView>
#include <QtDebug>

#include <algorithm>

namespace {

// A view whose page has not yet been composited grabs as plain white (or, on a transparent page,
// as nothing at all), even after the emulator said it had drawn; such a picture is not the
// movie's. (A movie that starts on pure white, or with nothing on its stage, is seen from its
// first frame that is not.)
bool isBlankView(const QImage& picture)
{
    const quint32 first = picture.isNull() ? 0u : *reinterpret_cast<const quint32*>(picture.constScanLine(0));
    if (first != 0xFFFFFFFFu && first != 0u)
        return false;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (row[x] != first)
                return false;
    }
    return true;
}

} // namespace

TFlashPlayer::TFlashPlayer(QObject* Owner) : QObject(Owner)
{
    clock_.start();
    pictureTimer_.setTimerType(Qt::PreciseTimer);
    pictureTimer_.setSingleShot(true);
    connect(&pictureTimer_, &QTimer::timeout, this, &TFlashPlayer::takePicture);
}

TFlashPlayer::~TFlashPlayer()
{
    // The page outlives the play: the next movie starts on it without starting the engine again.
    FlashPage::GiveBack(std::move(page_));
}

QString TFlashPlayer::EmulatorDir()
{
    const QString dir = qEnvironmentVariable("OMBRIX_FLASH_EMULATOR_DIR");
    if (!dir.isEmpty())
        return dir;
#ifdef OMBRIX_FLASH_EMULATOR_DIR
    return QStringLiteral(OMBRIX_FLASH_EMULATOR_DIR);
#else
    return QString();
#endif
}

void TFlashPlayer::fail(const QString& text)
{
    qWarning().noquote() << "Flash player:" << text;
    // The emulator draws its own error page over the movie: no picture of it is taken.
    taking_ = false;
    pictureTimer_.stop();
    if (!lastError_.isEmpty())
        return;
    lastError_ = text;
    emit Failed(text);
}

void TFlashPlayer::SetSize(int Width, int Height)
{
    width_ = std::clamp(Width, 1, MaxSide);
    height_ = std::clamp(Height, 1, MaxSide);
    if (page_)
        page_->Resize(width_, height_);
}

void TFlashPlayer::SetPause(bool Value)
{
    pause_ = Value;
    runScript(Value ? QStringLiteral("ombrixPlayer.ruffle().pause()") : QStringLiteral("ombrixPlayer.ruffle().play()"));
}

void TFlashPlayer::SetVolume(int Value)
{
    volume_ = std::clamp(Value, 0, 100);
    runScript(QStringLiteral("ombrixPlayer.ruffle().volume = %1").arg(volume_ / 100.0));
}

void TFlashPlayer::runScript(const QString& script)
{
    if (page_)
        page_->RunOnPlayer(script);
}

qint64 TFlashPlayer::RendererPid() const
{
    return page_ ? page_->RendererPid() : 0;
}

void TFlashPlayer::SetMovie(const QString& FileName)
{
    movie_ = FileName;
    pause_ = false;
    lastError_.clear();
    frame_ = QImage();
    lastRead_ = QImage();
    taking_ = false;
    pictureTimer_.stop();
    // The output cannot show more pictures than its frames.
    frameMs_ = std::max(1, int(OutputFrameRate().FrameMs()));
    pacer_.SetFrameMs(frameMs_);

    const QString dir = EmulatorDir();
    if (dir.isEmpty() || !QFileInfo(dir + QStringLiteral("/ruffle.js")).isFile()) {
        fail(QStringLiteral("the Flash emulator's files are missing (%1)").arg(dir));
        return;
    }
    QFile movie(FileName);
    if (!QFileInfo(FileName).isFile() || !movie.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot open the movie %1").arg(FileName));
        return;
    }
    // Plain, zlib- and LZMA-compressed movies; the emulator would show its own error page for
    // anything else, and that page must not go to air.
    const QByteArray signature = movie.read(3);
    if (signature != "FWS" && signature != "CWS" && signature != "ZWS") {
        fail(QStringLiteral("%1 is not a Flash movie").arg(FileName));
        return;
    }
    if (!page_) {
        QString error;
        page_ = FlashPage::Take(dir, &error);
        if (!page_) {
            fail(QStringLiteral("no loopback port for the Flash page: %1").arg(error));
            return;
        }
        connect(page_.get(), &FlashPage::Failed, this, &TFlashPlayer::fail);
        connect(page_.get(), &FlashPage::Playing, this, [this](int play) {
            if (play != play_ || !lastError_.isEmpty())
                return;
            taking_ = true;
            pacer_.Restart();
            schedulePicture();
        });
    }
    play_ = page_->Play(FileName, width_, height_, volume_ / 100.0);
}

QQuickWidget* TFlashPlayer::surface()
{
    // The engine draws the page into a scene widget of the view (made anew when the page's
    // renderer is); whenever it renders, the page may have changed.
    QWebEngineView* view = page_ ? page_->View() : nullptr;
    auto* widget = view ? qobject_cast<QQuickWidget*>(view->focusProxy()) : nullptr;
    if (widget != surface_) {
        surface_ = widget;
        rendered_ = true;
        if (widget && widget->quickWindow())
            connect(widget->quickWindow(), &QQuickWindow::afterRendering, this, [this] {
                rendered_ = true;
                QMetaObject::invokeMethod(this, &TFlashPlayer::schedulePicture, Qt::QueuedConnection);
            }, Qt::DirectConnection);
    }
    return widget;
}

void TFlashPlayer::schedulePicture()
{
    if (!taking_ || pictureTimer_.isActive())
        return;
    pictureTimer_.start(int(pacer_.DelayMs(clock_.elapsed())));
}

void TFlashPlayer::takePicture()
{
    if (!page_ || pause_ || !taking_)
        return;
    QQuickWidget* page = surface();
    // Until the first picture that is the movie's, and while the page has no scene of its own to
    // tell when it renders, the page is read once a frame.
    if (!page || frame_.isNull())
        pictureTimer_.start(frameMs_);
    // A page that has not rendered since the last picture shows that picture still.
    if (page && !rendered_.exchange(false) && !frame_.isNull())
        return;
    const qint64 readAt = clock_.elapsed();
    // The scene's picture is the one the scene widget rendered last: painting the widget copies
    // it out (a grab of the widget's frame buffer would render the whole scene a second time).
    // Without a scene widget the view is drawn.
    QImage picture;
    if (page) {
        picture = QImage(page->size() * page->devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(page->devicePixelRatio());
        picture.fill(Qt::transparent);
        page->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    } else {
        picture = page_->View()->grab(QRect(0, 0, width_, height_)).toImage();
    }
    // What the reading itself rendered is in this picture.
    rendered_ = false;
    ++reads_;
    // A page that rendered the same picture again needs no conversion and no comparison row by
    // row.
    const bool newPicture = !picture.isNull() && (frame_.isNull() || picture != lastRead_);
    pacer_.Read(readAt, newPicture);
    if (!newPicture)
        return;
    lastRead_ = picture;
    if (picture.size() != QSize(width_, height_))
        picture = picture.scaled(width_, height_);
    picture = std::move(picture).convertToFormat(QImage::Format_ARGB32);
    if (frame_.isNull() && isBlankView(picture))
        return;

    // Two page pictures may convert to the same one.
    if (!frame_.isNull() && picture == frame_)
        return;
    frame_ = std::move(picture);
    emit Paint();
}
