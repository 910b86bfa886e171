// A second process for the render tests: loads page streams from files, one after the other, and
// renders each for air the way the playout does, with its address space held to a fixed amount
// above what it uses at the start. A page that makes a bitmap beyond that ends this process, not
// the test run, and a machine running the tests never has to find gigabytes for it.
//
// page_render_helper <memory limit in MiB> <page stream file>...
// Prints "<file>: objects=N drawn=D pixels=P peak-growth-kib=K" for each page (the growth counts
// from the start, over all pages so far) and exits 0 when every object bitmap kept to the object
// bitmap cap, 3 when one did not, 2 on bad arguments or an unreadable stream.
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/model/ObjectBitmapCap.h"
#include "page/render/PageRender.h"

#include <QFile>
#include <QGuiApplication>

#include <sys/resource.h>

#include <cstdio>

namespace {

long peakRssKib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Virtual size of this process now, from /proc.
qint64 virtualBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Renders one page; false when an object's bitmap broke the cap.
bool renderPage(const QByteArray& stream, const QString& name, long before)
{
    TTitle page;
    if (!page.LoadFromStream(stream)) {
        std::printf("%s: unreadable\n", qPrintable(name));
        return false;
    }
    page.Render(true, true, true, true, false);
    TBitmap32 frame;
    ComposePageForAir(page, frame);
    // The player's switches: fields drawn again without marks.
    page.Render(false, false, true, false, false);
    ComposePageForAir(page, frame);

    const ObjectBitmapCap cap = ObjectBitmapCap::Current();
    bool withinCap = true;
    int drawn = 0;
    qint64 pixels = 0;
    for (const TGrafika* object : page.Objects()) {
        const TBitmap32& b = object->Bitmap();
        withinCap &= b.Width() <= cap.MaxWidth && b.Height() <= cap.MaxHeight;
        if (const FieldType* field = object->Field()) {
            withinCap &= field->Width() <= cap.MaxWidth && field->Height() <= cap.MaxHeight;
            withinCap &= field->TextBox().Width() <= cap.MaxWidth && field->TextBox().Height() <= cap.MaxHeight;
        }
        drawn += !b.Empty();
        pixels += object->BitmapPixels();
    }
    withinCap &= pixels <= cap.MaxPagePixels;
    std::printf("%s: objects=%d drawn=%d pixels=%lld peak-growth-kib=%ld\n", qPrintable(name),
        int(page.Objects().size()), drawn, static_cast<long long>(pixels), peakRssKib() - before);
    std::fflush(stdout);
    return withinCap;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const qint64 limit = args[1].toLongLong() * 1024 * 1024;
    QList<QByteArray> streams;
    for (const QString& name : args.mid(2)) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        streams << file.readAll();
    }

    // Warm up fonts and the painter first, so the limit measures the pages and not Qt's start.
    {
        TTitle warm;
        warm.Insert(QPoint(10, 10), u'A');
        warm.Render(true, true, true, true, false);
    }
    const rlimit bound {rlim_t(virtualBytes() + limit), rlim_t(virtualBytes() + limit)};
    setrlimit(RLIMIT_AS, &bound);
    const long before = peakRssKib();

    bool ok = true;
    for (int i = 0; i < streams.size(); ++i)
        ok &= renderPage(streams[i], args[2 + i], before);
    return ok ? 0 : 3;
}
