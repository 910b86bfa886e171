// Writes sample pages into a folder: a still text page, a picture with a matte, a clock, a
// rounded rectangle, a data field with a video (and its three-second clip), a roll page and a
// wide-screen crawl page, and a play list that takes three of the still pages with three effects.
// A file already in the folder is kept as it is, whatever it holds: what a user changed survives
// the next run, and a sample comes back once its file is deleted. Each file is written whole
// under a temporary name and renamed into place, so a run that is cut short leaves no half file
// that later runs would keep.
//
//     make_samples <folder>              pages for a 720 x 576 output, letters measured with a
//                                        fixed cell so they come out the same on every machine
//     make_samples <folder> <W>x<H>      pages for a W x H output (the show's 1920x1080), laid
//                                        out in proportion, letters measured with the font they
//                                        are drawn in so they sit as they are written
#include "medialib/media/MediaGraph.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "platform/system/StoredText.h"
#include "platform/system/WholeFile.h"
#include "page/objects/TClock.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/objects/TRoundedRectangle.h"
#include "page/model/TTitle.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

QSize fixedCell(const TNewFontDialog&, char16_t ch, bool)
{
    return QSize(ch == u' ' ? 12 : 20, 32);
}

// The pages are designed on a 720 x 576 output; other sizes scale every place and font size.
struct Layout {
    int Width = 720;
    int Height = 576;
    int X(int x) const { return int(std::lround(double(x) * Width / 720)); }
    int Y(int y) const { return int(std::lround(double(y) * Height / 576)); }
    QPoint P(int x, int y) const { return { X(x), Y(y) }; }
    QRect R(QPoint a, QPoint b) const { return { P(a.x(), a.y()), P(b.x(), b.y()) }; }
    int Size(int points) const { return std::max(1, int(std::lround(double(points) * Height / 576))); }
};

// Each letter goes one measured width after the last, measured as the page measures it.
void typeLine(TTitle& page, QPoint at, const QString& text)
{
    page.CurrentChar = nullptr;
    int x = at.x();
    for (QChar c : text) {
        page.Insert(QPoint(x, at.y()), c.unicode());
        x += page.MeasureChar(*page.FontDialog, c.unicode(), false).width();
    }
}

// The sample files the folder already held, kept as they were.
QStringList kept;

// True when the file is still to be written; an existing one is noted as kept.
bool missing(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    kept.append(QFileInfo(path).fileName());
    return false;
}

bool savePicture(const QImage& picture, const QString& path)
{
    QByteArray png;
    QBuffer buffer(&png);
    return buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG") && ombrix::writeFileWhole(path, png).isEmpty();
}

// A small opaque picture and its grey matte (the matte's brightness becomes the alpha).
bool writePictureWithMatte(const QString& folder)
{
    bool ok = true;
    if (missing(folder + "/logo.png")) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        QPainter painter(&picture);
        painter.fillRect(16, 12, 32, 24, QColor(40, 40, 200));
        painter.end();
        ok &= savePicture(picture, folder + "/logo.png");
    }
    if (missing(folder + "/logo.matte.png")) {
        QImage matte(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < matte.height(); ++y)
            for (int x = 0; x < matte.width(); ++x) {
                const int v = x * 255 / (matte.width() - 1);
                matte.setPixel(x, y, qRgb(v, v, v));
            }
        ok &= savePicture(matte, folder + "/logo.matte.png");
    }
    return ok;
}

// A moving test picture of Size, three seconds at 25 frames a second, as Motion JPEG in AVI.
// Encoded under a temporary name beside it (the same extension), then renamed into place.
bool writeClip(const QString& path, QSize size)
{
    if (!missing(path))
        return true;
    const QFileInfo info(path);
    const QString part = info.absolutePath() + QStringLiteral("/.part-") + info.fileName();
    QFile::remove(part);
    const QString description = QStringLiteral(
        "videotestsrc num-buffers=75 pattern=ball ! video/x-raw,width=%1,height=%2,framerate=25/1 ! videoconvert "
        "! jpegenc ! avimux ! filesink location=\"%3\"").arg(size.width()).arg(size.height()).arg(part);
    QString error;
    if (RunGraphToEnd(description, 60000, &error) && QFile::rename(part, path))
        return true;
    QFile::remove(part);
    std::fprintf(stderr, "make_samples: %s: the clip could not be encoded: %s\n", qPrintable(path), qPrintable(error));
    return false;
}

// A play list of three still pages, each taken after three seconds with its own effect, in the
// sequencer's file form: TAB-separated cells, CR LF after every row.
bool writePlayList(const QString& folder)
{
    if (!missing(folder + "/samples.seq"))
        return true;
    const char* rows[][3] = {{"text.pgw", "Cut", " "}, {"picture.pgw", "Mosaic", "20;25"}, {"rectangle.pgw", "Wipe In", "25"}};
    QByteArray text;
    for (const auto& row : rows)
        text += "00:00:03\t" + QFile::encodeName(folder + "/" + QString::fromLatin1(row[0])) + "\t" + row[1] + "\t" + row[2]
                + "\r\n";
    return ombrix::writeFileWhole(folder + "/samples.seq", text).isEmpty();
}

bool save(TFailas& file, const QString& path)
{
    file.ShowMessages = false;
    if (file.SavePage(path))
        return true;
    std::fprintf(stderr, "make_samples: %s: %s\n", qPrintable(path), qPrintable(file.LastError()));
    return false;
}

bool realLetters = false;

TFailas* newPage(std::unique_ptr<TFailas>& holder)
{
    holder = std::make_unique<TFailas>();
    if (!realLetters)
        holder->Title->MeasureChar = fixedCell;
    return holder.get();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_samples <folder> [<width>x<height>]\n");
        return 2;
    }
    Layout L;
    if (argc == 3) {
        static const QRegularExpression sizeText(QStringLiteral("^(\\d{3,4})x(\\d{3,4})$"));
        const QRegularExpressionMatch m = sizeText.match(QString::fromLocal8Bit(argv[2]));
        L.Width = m.hasMatch() ? m.captured(1).toInt() : 0;
        L.Height = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (L.Width < 320 || L.Width > 4096 || L.Height < 240 || L.Height > 2160) {
            std::fprintf(stderr, "make_samples: %s is not an output size such as 1920x1080\n", argv[2]);
            return 2;
        }
        realLetters = true;
    }
    // Measuring letters with their font needs the font system; the tool opens no window.
    if (realLetters && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app
        = realLetters ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!QDir().mkpath(folder) || !writePictureWithMatte(folder)) {
        std::fprintf(stderr, "make_samples: cannot write into %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    std::unique_ptr<TFailas> f;

    // Still text on a gradient, two lines in two styles.
    if (missing(folder + "/text.pgw")) {
        TTitle& page = *newPage(f)->Title;
        page.TopFonas.SetRGBA(0, 0, 80, 255);
        page.BottomFonas.SetRGBA(0, 0, 20, 255);
        page.FontDialog->Font().SetSize(L.Size(28));
        if (realLetters) {
            // The letters' own cells stay clear: the gradient is the page's background.
            page.FontDialog->ColorBackgroundT().SetRGBA(0, 0, 0, 0);
            page.FontDialog->ColorBackgroundB().SetRGBA(0, 0, 0, 0);
        }
        typeLine(page, L.P(100, 400), QStringLiteral("Ombrix"));
        page.FontDialog->Font().SetStyle(fsBold);
        page.FontDialog->ColorForegroundT().SetRGBA(255, 200, 0, 255);
        typeLine(page, L.P(100, 440), QStringLiteral("Page two"));
        ok &= save(*f, folder + "/text.pgw");
    }
    // A picture whose alpha comes from its matte, half transparent and centred.
    if (missing(folder + "/picture.pgw")) {
        TTitle& page = *newPage(f)->Title;
        TGrafika* picture = page.InsertPicture(L.P(40, 30), QFile::encodeName(folder + "/logo.png"));
        picture->SetPictureFit(1);
        picture->Bitmap().SetMasterAlpha(128);
        ok &= save(*f, folder + "/picture.pgw");
    }
    // A clock with a gradient face and a time offset of one hour.
    if (missing(folder + "/clock.pgw")) {
        TTitle& page = *newPage(f)->Title;
        TClock clock;
        clock.FaceKind = TClock::GradientFace;
        clock.FaceColour1.SetRGBA(255, 255, 255, 255);
        clock.FaceColour2.SetRGBA(0, 0, 128, 255);
        clock.TimeOffset = 1.0 / 24;
        page.InsertClock(L.R(QPoint(500, 100), QPoint(699, 299)), &clock);
        ok &= save(*f, folder + "/clock.pgw");
    }
    // A rounded rectangle with an edge and a radial fill, and one made from a style.
    if (missing(folder + "/rectangle.pgw")) {
        TTitle& page = *newPage(f)->Title;
        TGrafika* box = page.InsertShape(L.R(QPoint(300, 200), QPoint(50, 100)), nullptr);
        box->Rectangle()->SetColour1(0xFF2040C0u);
        box->Rectangle()->SetColour2(0x80000000u);
        box->Rectangle()->SetCornerRadius(20);
        box->Rectangle()->SetEdgeWidth(4);
        box->Rectangle()->SetRadial(1);
        TNewFontDialog clear;
        clear.ColorBackgroundT().SetRGBA(10, 20, 30, 0);
        clear.ColorBackgroundB().SetRGBA(40, 50, 60, 0);
        page.InsertShape(L.R(QPoint(400, 300), QPoint(600, 360)), &clear);
        ok &= save(*f, folder + "/rectangle.pgw");
    }
    // A live field, fed by a text file beside the page, over a looping, stay-on-top video clip
    // with a start time.
    const QRect clipArea = L.R(QPoint(0, 0), QPoint(359, 287));
    ok &= writeClip(folder + "/clip.avi", QSize(clipArea.width() & ~1, clipArea.height() & ~1));
    const QString fieldText = folder + "/field.txt";
    if (missing(fieldText)) {
        ok &= ombrix::writeFileWhole(fieldText, "Live field: edit field.txt\r\n").isEmpty();
    }
    if (missing(folder + "/field.pgw")) {
        TTitle& page = *newPage(f)->Title;
        TGrafika* video = page.InsertVideo(QPoint(0, 0), QFile::encodeName(folder + "/clip.avi"));
        video->SetBounds(clipArea);
        video->SetLoop(true);
        video->SetStayOnTop(true);
        video->SetStartTime(25);
        // The clip plays on by itself: waiting for a crawl's end would end it at once on a page
        // without a crawl field.
        video->SetLastFrameTime(0);
        video->SetMixingTime(12);
        if (TGrafika* field = page.InsertField(L.R(QPoint(100, 500), QPoint(619, 539)), page.FontDialog);
            field && field->Field())
            field->Field()->Source = ombrix::unicodeToStored(fieldText);
        page.ArrangeLayers();
        ok &= save(*f, folder + "/field.pgw");
    }
    // A roll page with a looping sound.
    if (missing(folder + "/roll.pgw")) {
        TTitle& page = *newPage(f)->Title;
        page.PageType = 1;
        page.SetSpeed(5);
        page.SoundEnabled = true;
        page.SoundLoop = true;
        page.SoundFile = "C:\\Ombrix\\Sound\\roll.wav";
        typeLine(page, L.P(200, 600), QStringLiteral("Credits"));
        typeLine(page, L.P(200, 700), QStringLiteral("The end"));
        ok &= save(*f, folder + "/roll.pgw");
    }
    // A wide-screen crawl page in a band at the bottom.
    if (missing(folder + "/crawl.pgw")) {
        TTitle& page = *newPage(f)->Title;
        page.SetWideScreen(L.Width == 720);
        page.PageType = 2;
        page.SetCrawlTop(L.Y(500));
        page.SetCrawlBottom(L.Y(560));
        if (realLetters)
            page.FontDialog->Font().SetSize(L.Size(28));
        typeLine(page, L.P(0, 510), QStringLiteral("News crawl"));
        page.InsertShape(L.R(QPoint(0, 500), QPoint(719, 560)), nullptr);
        ok &= save(*f, folder + "/crawl.pgw");
    }
    if (!writePlayList(folder)) {
        std::fprintf(stderr, "make_samples: cannot write the play list\n");
        ok = false;
    }
    if (!kept.isEmpty())
        std::printf("make_samples: kept as they were (delete a file to have it written again): %s\n",
            qPrintable(kept.join(QStringLiteral(", "))));
    return ok ? 0 : 1;
}
