// Prepares a show for the playout program out of the pages make_samples wrote: adds a headline page
// whose data field reads its text from a file beside it, and fills the first store with the
// samples (still pages first, then the ones that need a player) under the settings folder in use.
// Only an empty first store is filled, so an operator's own store is never overwritten, and only
// missing files are written, so what a user changed in the headline's text or page survives the
// next run (a deleted file is written again).
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"
#include "platform/system/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr char StoreKey[] = "\\Software\\Ombrix\\Ombrix Air\\Store0";

// The show's pages are laid out for this output size; the headline is designed on 720 x 576.
int showWidth = 720;
int showHeight = 576;

QPoint at(int x, int y)
{
    return { int(std::lround(double(x) * showWidth / 720)), int(std::lround(double(y) * showHeight / 576)) };
}

bool writeHeadline(const QString& folder)
{
    QStringList kept;
    const auto missing = [&](const char* name) {
        if (!QFileInfo::exists(folder + "/" + QLatin1String(name)))
            return true;
        kept.append(QLatin1String(name));
        return false;
    };
    const auto report = [&](bool ok) {
        if (!kept.isEmpty())
            std::printf("make_sample_show: kept as they were (delete a file to have it written again): %s\n",
                qPrintable(kept.join(QStringLiteral(", "))));
        return ok;
    };
    if (missing("headline.txt")) {
        if (!ombrix::writeFileWhole(folder + "/headline.txt", "Ombrix: sample headline\r\n").isEmpty())
            return false;
    }
    if (!missing("headline.pgw"))
        return report(true);
    TFailas file;
    file.ShowMessages = false;
    TTitle& page = *file.Title;
    // A lower third: only the band covers the picture below it.
    page.TopFonas.SetRGBA(0, 0, 0, 0);
    page.BottomFonas.SetRGBA(0, 0, 0, 0);
    page.FontDialog->Font().SetSize(std::max(1, int(std::lround(28.0 * showHeight / 576))));
    page.FontDialog->ColorForegroundT().SetRGBA(255, 255, 255, 255);
    page.InsertShape(QRect(at(40, 440), at(679, 520)), nullptr);
    TGrafika* field = page.InsertField(QRect(at(60, 455), at(659, 505)), page.FontDialog);
    field->Field()->Source = QFile::encodeName(folder + "/headline.txt");
    field->Field()->ShowName = 0;
    page.ArrangeLayers();
    if (file.SavePage(folder + "/headline.pgw"))
        return report(true);
    std::fprintf(stderr, "make_sample_show: %s\n", qPrintable(file.LastError()));
    return report(false);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_sample_show <folder written by make_samples> [<width>x<height>]\n");
        return 2;
    }
    if (argc == 3) {
        static const QRegularExpression sizeText(QStringLiteral("^(\\d{3,4})x(\\d{3,4})$"));
        const QRegularExpressionMatch m = sizeText.match(QString::fromLocal8Bit(argv[2]));
        showWidth = m.hasMatch() ? m.captured(1).toInt() : 0;
        showHeight = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (showWidth < 320 || showWidth > 4096 || showHeight < 240 || showHeight > 2160) {
            std::fprintf(stderr, "make_sample_show: %s is not an output size such as 1920x1080\n", argv[2]);
            return 2;
        }
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    if (!writeHeadline(folder)) {
        std::fprintf(stderr, "make_sample_show: cannot write into %s\n", argv[1]);
        return 1;
    }
    ombrix::RegistryKey store(QString::fromLatin1(StoreKey));
    for (const QString& name : store.valueNames()) {
        if (name.startsWith(QLatin1String("FileName"), Qt::CaseInsensitive)) {
            std::printf("make_sample_show: the first store is in use; left as it is\n");
            return 0;
        }
    }
    const char* files[] = {"text.pgw", "headline.pgw", "picture.pgw", "rectangle.pgw", "logo.png",
                           "clock.pgw", "field.pgw", "roll.pgw", "crawl.pgw"};
    int n = 0;
    bool ok = true;
    for (const char* file : files) {
        const QString path = folder + "/" + QString::fromLatin1(file);
        if (QFile::exists(path))
            ok &= store.writeString(QStringLiteral("FileName%1").arg(n++), path);
    }
    ok &= store.writeString(QStringLiteral("TabName"), QStringLiteral("Samples"));
    if (!ok) {
        std::fprintf(stderr, "make_sample_show: cannot write the settings\n");
        return 1;
    }
    return 0;
}
