// A second process for the render tests: loads a page stream from a file and renders it for air
// the way the playout does, with its address space held to a fixed amount above what it uses at
// the start. A page that makes a bitmap beyond that ends this process, not the test run, and a
// machine running the tests never has to find gigabytes for it.
//
// page_render_helper <page stream file> <memory limit in MiB>
// Prints "objects=N drawn=D pixels=P peak-growth-kib=K" and exits 0 when every object bitmap kept
// to the object bitmap cap, 3 when one did not, 2 on bad arguments or an unreadable stream.
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/render/ObjectBitmapCap.h"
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray stream = file.readAll();
    const qint64 limit = args[2].toLongLong() * 1024 * 1024;

    // Warm up fonts and the painter first, so the limit measures the page and not Qt's start.
    {
        TTitle warm;
        warm.Insert(QPoint(10, 10), u'A');
        warm.Render(true, true, true, true, false);
    }
    const rlimit bound {rlim_t(virtualBytes() + limit), rlim_t(virtualBytes() + limit)};
    setrlimit(RLIMIT_AS, &bound);
    const long before = peakRssKib();

    TTitle page;
    if (!page.LoadFromStream(stream))
        return 2;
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
    std::printf("objects=%d drawn=%d pixels=%lld peak-growth-kib=%ld\n", int(page.Objects().size()), drawn,
        static_cast<long long>(pixels), peakRssKib() - before);
    return withinCap ? 0 : 3;
}
