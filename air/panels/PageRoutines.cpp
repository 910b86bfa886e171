#include "air/panels/PageRoutines.h"

#include "air/panels/PageFileLock.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/TAviSource.h"
#include "medialib/pictures/PictureLoader.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "page/render/PageRender.h"
#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>
#include <optional>

// The panels' category (TPanelSettings.cpp).
Q_DECLARE_LOGGING_CATEGORY(lcPanels)

namespace {

// Loads pageFile into page; false with the reason in error when it cannot be loaded.
bool loadInto(TFailas& page, const QString& pageFile, QString* error)
{
    // The automation rewrites page files while panels and takes render them: read the file
    // whole before or after such a rewrite, never between its load and its save.
    const PageFileLock lock(ombrix::localPathFromStored(pageFile));
    if (page.LoadPage(pageFile))
        return true;
    if (error)
        *error = page.LastError().isEmpty() ? QStringLiteral("cannot load page %1").arg(pageFile) : page.LastError();
    return false;
}

// A page file object of its own for one routine, with the wide-screen flag of the output; no
// message boxes (the routines run on worker threads and in programs without a screen).
std::unique_ptr<TFailas> loadPage(const QString& pageFile, TMemoryLayer* layer, QString* error)
{
    std::unique_ptr<TFailas> page = NewPageForTake(layer);
    return loadInto(*page, pageFile, error) ? std::move(page) : nullptr;
}

} // namespace

std::unique_ptr<TFailas> NewPageForTake(TMemoryLayer* Layer)
{
    auto page = std::make_unique<TFailas>(nullptr, nullptr, Layer);
    page->ShowMessages = false;
    page->SetWideScreen(IsOutputSD16x9());
    return page;
}

namespace {

bool hasSuffix(const QString& fileName, const char* suffix)
{
    return fileName.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

TBitmap32 transparentFrame()
{
    TBitmap32 frame(OutputWidth(), OutputHeight());
    frame.Clear(0);
    return frame;
}

} // namespace

namespace {

std::uint8_t classify(const TTitle& title, bool visibleVideoOnly)
{
    if (title.PageType != TTitle::StillPage)
        return title.PageType;
    if (title.ISFieldCrawl())
        return PagePlayType::FieldCrawl;
    if (title.ISFieldRoll())
        return PagePlayType::FieldRoll;
    if (title.ISFieldHTML())
        return PagePlayType::WebField;
    if (visibleVideoOnly ? title.ISVideoVisible() != nullptr : title.ISVideo() != nullptr)
        return PagePlayType::Animated;
    if (title.ISFieldTime())
        return PagePlayType::Animated;
    if (title.ISClock())
        return PagePlayType::Clock;
    if (title.ISTransition())
        return PagePlayType::Animated;
    return PagePlayType::Still;
}

TBitmap32 render(TTitle& title, bool switch1, bool switch2)
{
    // Clocks and videos belong to their players on air; a thumbnail shows them as they stand.
    // Fields always show their value: a still page with a data field airs that value.
    title.Render(switch1, false, true, switch2, switch2);
    TBitmap32 frame;
    title.ComposeToBitmap(frame);
    return frame;
}

} // namespace

std::uint8_t ClassifyPageFile(const QString& PageFile, TMemoryLayer* Layer, bool VisibleVideoOnly)
{
    if (!QFileInfo::exists(ombrix::localPathFromStored(PageFile)))
        return PagePlayType::Still;
    const std::unique_ptr<TFailas> page = loadPage(PageFile, Layer, nullptr);
    if (!page)
        return PagePlayType::Still;
    return classify(*page->Title, VisibleVideoOnly);
}

bool IsStillPlayType(std::uint8_t PlayType)
{
    return PlayType != PagePlayType::Roll && PlayType != PagePlayType::Crawl
        && !(PlayType >= PagePlayType::Clock && PlayType <= PagePlayType::WebField);
}

PageForTake ReadPageForTake(const QString& PageFile, TMemoryLayer* Layer, bool VisibleVideoOnly)
{
    std::unique_ptr<TFailas> page;
    return ReadPageForTake(page, PageFile, Layer, VisibleVideoOnly);
}

namespace {

// Loads PageFile into the page object the caller keeps (made here at the first load); false with
// the reason in Error when it cannot be loaded.
bool loadKeptPage(std::unique_ptr<TFailas>& Page, const QString& PageFile, TMemoryLayer* Layer, QString* Error)
{
    if (!Page) {
        Page = loadPage(PageFile, Layer, Error);
        return Page != nullptr;
    }
    // The page object of the last load, on this load's layer; loading replaces its content.
    Page->Title->OutputLayer = Layer ? Layer : OutputLayers[0].get();
    Page->Title->LayerNumber = Layer ? Layer->Number() : 0;
    Page->SetWideScreen(IsOutputSD16x9());
    return loadInto(*Page, PageFile, Error);
}

} // namespace

PageForTake ReadPageForTake(std::unique_ptr<TFailas>& Page, const QString& PageFile, TMemoryLayer* Layer,
                            bool VisibleVideoOnly)
{
    PageForTake result;
    if (!loadKeptPage(Page, PageFile, Layer, &result.Error))
        return result;
    result.Loaded = true;
    TTitle& title = *Page->Title;
    result.SoundFile = ombrix::storedToUnicode(title.SoundFile);
    result.SoundLoop = title.SoundLoop;
    result.SoundOn = title.SoundEnabled;
    result.PlayType = classify(title, VisibleVideoOnly);
    if (IsStillPlayType(result.PlayType)) {
        result.Picture = render(title, false, false);
        if (result.Picture.Empty()) {
            result.Loaded = false;
            result.Error = QStringLiteral("the page gives no picture");
        }
    }
    return result;
}

TBitmap32 RenderPageToBitmap(const QString& PageFile, bool Switch1, bool Switch2, TMemoryLayer* Layer, QString* Error)
{
    const std::unique_ptr<TFailas> page = loadPage(PageFile, Layer, Error);
    if (!page)
        return {};
    return render(*page->Title, Switch1, Switch2);
}

TBitmap32 RenderPageToBitmap(std::unique_ptr<TFailas>& Page, const QString& PageFile, bool Switch1, bool Switch2,
                             TMemoryLayer* Layer, QString* Error)
{
    if (!loadKeptPage(Page, PageFile, Layer, Error))
        return {};
    return render(*Page->Title, Switch1, Switch2);
}

bool ReadPageSound(const QString& PageFile, QString& SoundFile, bool& Loop, TMemoryLayer* Layer, int& LayerIndex)
{
    LayerIndex = Layer ? Layer->Number() : 0;
    SoundFile.clear();
    Loop = false;
    const std::unique_ptr<TFailas> page = loadPage(PageFile, Layer, nullptr);
    if (!page)
        return false;
    const TTitle& title = *page->Title;
    SoundFile = ombrix::storedToUnicode(title.SoundFile);
    Loop = title.SoundLoop;
    return title.SoundEnabled;
}

TBitmap32 RenderPanelPicture(int X, int Y, const QString& FileName, bool Wide16x9, TMemoryLayer* Layer, QString* Error)
{
    const auto failed = [&](const QString& reason) {
        if (Error)
            *Error = reason;
        return transparentFrame();
    };
    if (Error)
        Error->clear();
    if (hasSuffix(FileName, ".pgw")) {
        QString error;
        TBitmap32 page = RenderPageToBitmap(FileName, false, false, Layer, &error);
        if (!page.Empty())
            return page;
        qCWarning(lcPanels).noquote() << "page cannot be read:" << FileName << ":" << error;
        return failed(error);
    }
    if (hasSuffix(FileName, ".avi")) {
        const std::unique_ptr<TAviSource> source = TAviSource::CreateForFrame(0, Wide16x9, FileName);
        if (!source || !source->OneFrameReady()) {
            qCWarning(lcPanels).noquote() << "clip's first frame cannot be read:" << FileName;
            return failed(QStringLiteral("the clip's first frame cannot be read"));
        }
        TBitmap32 picture = source->Bitmap();
        return PlaceOnFrame(OutputWidth(), OutputHeight(), X, Y, picture);
    }
    TBitmap32 picture;
    // The loader logs the file it could not load.
    if (!LoadPictureForAir(-1, -1, FileName, Wide16x9, picture))
        return failed(PictureNotLoadedReason(FileName));
    return PlaceOnFrame(OutputWidth(), OutputHeight(), X, Y, picture);
}

TBitmap32 PlaceOnFrame(int Width, int Height, int X, int Y, TBitmap32& Content)
{
    TBitmap32 frame(Width, Height);
    frame.Clear(0);
    const bool meets = qint64(X) < Width && qint64(Y) < Height && qint64(X) + Content.Width() > 0
        && qint64(Y) + Content.Height() > 0;
    if (meets) {
        // The content replaces what lies under it, alpha included: it is the whole still frame.
        Content.SetDrawMode(DrawMode::Opaque);
        frame.Draw(X, Y, Content);
    }
    return frame;
}

bool IsImageSequence(const QString& FileName)
{
    if (hasSuffix(FileName, ".avi"))
        return true;
    if (!hasSuffix(FileName, ".tga") && !hasSuffix(FileName, ".png"))
        return false;
    const qsizetype digitAt = FileName.size() - 5;
    if (digitAt < 0)
        return false;
    const QChar digit = FileName.at(digitAt);
    if (digit != u'0' && digit != u'1')
        return false;
    QString next = FileName;
    next[digitAt] = QChar(digit.unicode() + 1);
    return QFileInfo::exists(ombrix::localPathFromStored(next));
}
