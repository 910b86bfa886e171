#include "air/panels/TLoadThread.h"

#include "players/crawl/CrawlSettingsRecord.h"
#include "page/text/DocumentText.h"
#include "air/panels/PageRoutines.h"
#include "medialib/media/TAviSource.h"
#include "medialib/media/TTGASource.h"
#include "medialib/pictures/BitmapFills.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/text/CodePages.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TFailas.h"
#include "platform/system/WindowsPath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

namespace {

constexpr Color32 NewsGreen = 0xFF007F00;
// Sizes from settings are capped where a picture is made of them.
constexpr int MaxPictureSide = 4096;

bool fileHasSuffix(const QString& name, const char* suffix)
{
    return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

bool cancelled(const std::atomic<bool>* flag)
{
    return flag && flag->load(std::memory_order_relaxed);
}

void stretchInto(TBitmap32& panel, TBitmap32& frame)
{
    frame.SetDrawMode(DrawMode::Opaque);
    frame.SetResampler(ResamplerKind::Linear);
    panel.Draw(panel.BoundsRect(), frame.BoundsRect(), frame);
}

// What a panel shows for content no thumbnail is drawn of (a Flash movie, a stream): what it is
// and the file's name, so the operator knows the panel is loaded and with what.
constexpr Color32 PlaceholderSlate = 0xFF3C4654;

void drawNamedPlaceholder(TBitmap32& picture, const QString& kind, const QString& fileName)
{
    picture.Clear(PlaceholderSlate);
    QImage image = picture.AsQImage();
    if (image.isNull() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(std::max(8, image.height() / 6));
    font.setBold(true);
    painter.setFont(font);
    const QRect area = image.rect().adjusted(6, 6, -6, -6);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, kind);
    font.setBold(false);
    font.setPixelSize(std::max(8, image.height() / 9));
    painter.setFont(font);
    // A stream's address or a long path: the end says most about it.
    const QString name = QFileInfo(fileName).fileName().isEmpty() ? fileName : QFileInfo(fileName).fileName();
    const QString shown = painter.fontMetrics().elidedText(name, Qt::ElideLeft, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

class ThumbnailPool {
public:
    static ThumbnailPool& instance()
    {
        static ThumbnailPool pool;
        return pool;
    }
    QThreadPool threads;
    std::atomic<bool> stopping {false};
    // Thumbnails asked for and not yet drawn or dropped, and those being drawn by a direct call.
    std::atomic<int> pending {0};
    // The page object every page thumbnail is drawn with, one at a time: its output-size planes
    // (most of a second to make at 1920x1080) are made once for a run of thumbnails, such as a
    // store being loaded, not once a panel. It is let go when no thumbnail is left to draw.
    std::mutex pageMutex;
    std::unique_ptr<TFailas> page;
    std::atomic<int> pagesMade {0};

private:
    ThumbnailPool()
    {
        // Two workers: thumbnails fill in quickly without a store's worth of decoders at once.
        threads.setMaxThreadCount(2);
        threads.setExpiryTimeout(5000);
        // Workers read the output size from the layers: they must be done before the program
        // closes its layers, even when its owner forgets to stop them.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { TLoadThread::StopAll(); });
    }
};

// Counts one thumbnail as pending from its request until it is drawn or dropped; the last one
// to go lets the page object go.
class PendingThumbnail {
public:
    PendingThumbnail() { ThumbnailPool::instance().pending.fetch_add(1); }
    ~PendingThumbnail()
    {
        ThumbnailPool& pool = ThumbnailPool::instance();
        if (pool.pending.fetch_sub(1) != 1)
            return;
        std::unique_ptr<TFailas> unused;
        {
            std::lock_guard lock(pool.pageMutex);
            if (pool.pending.load() == 0)
                unused = std::move(pool.page);
        }
    }
    PendingThumbnail(const PendingThumbnail&) = delete;
    PendingThumbnail& operator=(const PendingThumbnail&) = delete;
};

TBitmap32 renderSharedPage(const QString& file, QString* error)
{
    ThumbnailPool& pool = ThumbnailPool::instance();
    std::lock_guard lock(pool.pageMutex);
    const bool made = !pool.page;
    TBitmap32 frame = RenderPageToBitmap(pool.page, file, true, true, nullptr, error);
    if (made && pool.page)
        pool.pagesMade.fetch_add(1);
    return frame;
}

} // namespace

void DrawTextThumbnail(TBitmap32& Picture, const QString& Text, const QByteArray& CrawlData)
{
    Picture.Clear(0);
    TNewFontDialog style;
    if (const auto record = CrawlSettingsRecord::Parse(CrawlData))
        record->LoadStyle(style);
    GradientFillBitmap32(&Picture, style.ColorBackgroundT().GetColor32(), style.ColorBackgroundB().GetColor32());
    style.Font().SetSize(10);
    style.SetBorderSize(3);
    style.SetShadowSize(3);
    if (Text.isEmpty())
        return;

    const int lineHeight = std::max(1, StyledLineHeight(style));
    const int extra = (style.Attributes() & TAtributas::Border ? 2 * style.BorderSize() : 0)
        + (style.Attributes() & (TAtributas::Shadow | TAtributas::Block) ? style.ShadowSize() : 0);
    const int spaceWidth = MeasureStyledChar(style, QChar(u' '), false).Width;
    int x = spaceWidth;
    int y = 0;
    for (const QChar c : Text) {
        if (c == u'\n')
            continue;
        const QChar ch = c.unicode() <= 13 ? QChar(u' ') : c;
        // Letters advance by their own width; the cell is wider by the border and shadow they
        // spill into their neighbours.
        const int width = MeasureStyledChar(style, ch, false).Width;
        if (x + width + extra > Picture.Width()) {
            x = spaceWidth;
            y += lineHeight;
        }
        if (y >= Picture.Height())
            break;
        const QRect cell(x, y, std::max(1, width + extra), lineHeight);
        if (style.Attributes() & TAtributas::Border)
            DrawCharBorderOnBitmap32(cell, ch, &Picture, false, style);
        DrawCharShadowOnBitmap32(cell, ch, &Picture, false, style);
        DrawCharForegroundOnBitmap32(cell, ch, &Picture, false, style);
        x += width;
    }
}

namespace {

ThumbnailResult drawThumbnail(const ThumbnailRequest& Request, const std::atomic<bool>* Cancelled)
{
    ThumbnailResult result;
    result.ShowFrame = Request.ShowFrame;
    try {
        const int panelWidth = std::clamp(Request.PanelWidth, 1, MaxPictureSide);
        const int panelHeight = std::clamp(Request.PanelHeight, 1, MaxPictureSide);
        const int outWidth = std::clamp(Request.OutputWidth, 1, MaxPictureSide);
        const int outHeight = std::clamp(Request.OutputHeight, 1, MaxPictureSide);
        result.Picture.SetSize(panelWidth, panelHeight);
        DrawLoadingPicture(result.Picture);

        const QString& file = Request.FileName;
        if (!Request.IsStream && !QFileInfo::exists(ombrix::localPathFromStored(file))) {
            result.Error = QStringLiteral("%1 does not exist").arg(file);
            return result;
        }
        if (cancelled(Cancelled))
            return result;

        TBitmap32 frame;
        if (fileHasSuffix(file, ".pgw")) {
            // No layer object crosses to the worker: which layer a page plays on changes nothing
            // in its picture, and the layers close at exit while a worker may still draw.
            frame = renderSharedPage(file, &result.Error);
            if (frame.Empty() && !cancelled(Cancelled))
                frame = renderSharedPage(file, &result.Error);
            if (frame.Empty())
                return result;
        } else if (fileHasSuffix(file, ".txt") || fileHasSuffix(file, ".doc") || fileHasSuffix(file, ".docx")) {
            QString text;
            const bool wordFile = !fileHasSuffix(file, ".txt");
            if (!wordFile || Request.WordAvailable) {
                TNewFontDialog style;
                if (const auto record = CrawlSettingsRecord::Parse(Request.CrawlData))
                    record->LoadStyle(style);
                // A document that cannot be read gets the background alone.
                ombrix::ReadDocumentText(file, TextFileCodePage(style.Font()), text, &result.Error);
            }
            DrawTextThumbnail(result.Picture, text, Request.CrawlData);
            result.Loaded = true;
            return result;
        } else if (fileHasSuffix(file, ".swf")) {
            // Drawing a movie's frame would start a web engine per panel.
            drawNamedPlaceholder(result.Picture, QStringLiteral("Flash"), file);
            result.Loaded = true;
            return result;
        } else if (fileHasSuffix(file, ".news")) {
            result.Picture.Clear(NewsGreen);
            result.Loaded = true;
            return result;
        } else if (Request.IsStream) {
            // A stream is not opened just for a thumbnail: the network may keep a worker for
            // as long as it likes.
            drawNamedPlaceholder(result.Picture, QStringLiteral("Stream"), file);
            result.Loaded = true;
            return result;
        } else if (fileHasSuffix(file, ".avi") || fileHasSuffix(file, ".mov") || fileHasSuffix(file, ".mpg")
                   || fileHasSuffix(file, ".mxf")) {
            const auto source = TAviSource::CreateForFrame(Request.ShowFrame, Request.Wide16x9, file);
            if (!source || !source->OneFrameReady()) {
                result.Error = QStringLiteral("cannot decode %1").arg(file);
                return result;
            }
            TBitmap32 picture = source->Bitmap();
            frame = PlaceOnFrame(outWidth, outHeight, Request.X, Request.Y, picture);
        } else if (IsImageSequence(file)) {
            const auto source = TTGASource::CreateForFrame(Request.ShowFrame, Request.Wide16x9, file);
            if (!source) {
                result.Error = QStringLiteral("cannot read the sequence %1").arg(file);
                return result;
            }
            result.ShowFrame = source->PreviewIndex();
            TBitmap32 picture = LoadImageToBitmap32(source->FrameFileName(source->PreviewIndex()), Request.Wide16x9);
            frame = PlaceOnFrame(outWidth, outHeight, Request.X, Request.Y, picture);
        } else {
            TBitmap32 picture = LoadImageToBitmap32(file, Request.Wide16x9);
            frame = PlaceOnFrame(outWidth, outHeight, Request.X, Request.Y, picture);
        }
        if (cancelled(Cancelled))
            return result;
        stretchInto(result.Picture, frame);
        result.Loaded = true;
    } catch (const std::exception& e) {
        result.Loaded = false;
        result.Error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        result.Loaded = false;
        result.Error = QStringLiteral("thumbnail failed");
    }
    return result;
}

} // namespace

ThumbnailResult RenderThumbnail(const ThumbnailRequest& Request, const std::atomic<bool>* Cancelled)
{
    const PendingThumbnail drawing;
    ThumbnailResult result = drawThumbnail(Request, Cancelled);
    if (!result.Loaded && !cancelled(Cancelled) && !result.Picture.Empty()) {
        DrawFailedPicture(result.Picture);
        result.Failed = true;
    }
    return result;
}

void TLoadThread::Start(const ThumbnailRequest& Request, QObject* Receiver,
                        std::function<void(const ThumbnailResult&)> Done)
{
    ThumbnailPool& pool = ThumbnailPool::instance();
    QPointer<QObject> receiver(Receiver);
    // Pending until the job has run or the pool dropped it.
    auto pending = std::make_shared<PendingThumbnail>();
    pool.threads.start([Request, receiver, pending, Done = std::move(Done)]() mutable {
        ThumbnailPool& pool = ThumbnailPool::instance();
        if (pool.stopping.load())
            return;
        ThumbnailResult result = RenderThumbnail(Request, &pool.stopping);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || pool.stopping.load())
            return;
        // The application object outlives every panel, so the call is delivered; the receiver
        // is checked on its own thread, where it is destroyed.
        QMetaObject::invokeMethod(
            app,
            [receiver, Done = std::move(Done), result = std::move(result)]() {
                if (receiver && Done)
                    Done(result);
            },
            Qt::QueuedConnection);
    });
}

void TLoadThread::StopAll()
{
    ThumbnailPool& pool = ThumbnailPool::instance();
    pool.stopping.store(true);
    pool.threads.clear();
    pool.threads.waitForDone();
    pool.stopping.store(false);
}

bool TLoadThread::WaitIdle(int TimeoutMs)
{
    return ThumbnailPool::instance().threads.waitForDone(TimeoutMs);
}

bool TLoadThread::Idle()
{
    return ThumbnailPool::instance().pending.load() == 0;
}

int TLoadThread::PageObjectsMade()
{
    return ThumbnailPool::instance().pagesMade.load();
}
