// Thumbnails of panel files, drawn off the GUI thread: pages, pictures, clips, image sequences,
// text items and news-line files become one picture of the panel's size. A request carries copies
// of everything the drawing needs, so the panel may change or go away while it runs; the result
// reaches the panel on the GUI thread and is dropped when the panel is gone.
#pragma once

#include "medialib/pictures/PanelDecor.h"
#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

struct ThumbnailRequest {
    QString FileName;
    bool IsStream = false;
    int X = 0;                    // where the content lies in the output frame
    int Y = 0;
    int ShowFrame = -1;           // frame of a clip or sequence; out of range: the source's choice
    bool Wide16x9 = false;
    QByteArray CrawlData;         // the panel's crawl settings record, else the default record
    bool WordAvailable = true;    // ".doc"/".docx" text is read only when set
    int OutputWidth = 720;
    int OutputHeight = 576;
    int PanelWidth = 160;
    int PanelHeight = 120;
};

struct ThumbnailResult {
    bool Loaded = false;          // false: the panel keeps its picture (see Failed)
    bool Failed = false;          // the file cannot be shown: Picture says so (never when cancelled)
    TBitmap32 Picture;            // the panel's size
    int ShowFrame = -1;           // for a sequence the frame it settled on, else as requested
    QString Error;
};

// Text thumbnail: the style's background gradient and the text laid out left to right in the
// crawl style (font size 10, border and shadow 3), lines broken at the picture's width.
void DrawTextThumbnail(TBitmap32& Picture, const QString& Text, const QByteArray& CrawlData);

// Draws the thumbnail for Request by the file's extension (any case). Cancelled (checked
// between stages) gives a result that is not Loaded. A file that cannot be drawn gives a Failed
// result whose picture says so. Never throws. Any thread.
ThumbnailResult RenderThumbnail(const ThumbnailRequest& Request, const std::atomic<bool>* Cancelled = nullptr);

// Runs RenderThumbnail on a small shared pool of worker threads (so a store of 25 panels never
// starts 25 decoders at once) and hands the result to Done on the thread of Receiver, unless
// Receiver has been destroyed by then.
class TLoadThread {
public:
    static void Start(const ThumbnailRequest& Request, QObject* Receiver,
                      std::function<void(const ThumbnailResult&)> Done);
    // Cancels what has not finished and waits for the workers. Call it before the output layers
    // close at exit (it also runs by itself when the application is about to quit).
    static void StopAll();
    // Waits until no thumbnail is being drawn (tests); false when TimeoutMs passed first.
    static bool WaitIdle(int TimeoutMs);
    // True when no thumbnail waits or is being drawn; never waits.
    static bool Idle();
    // The page objects page thumbnails have been drawn with so far: one for each run of
    // thumbnails, which shares it and lets it go at its end.
    static int PageObjectsMade();
};
