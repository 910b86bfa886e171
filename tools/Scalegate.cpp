/*
 * A console rescaler. run asks for the X and Y factors and makes the HD sub-folder. It then loads
 * each "*.tga" entry of the folder, stretches it with a box resampler into a bitmap of the rounded
 * scaled size, and writes it to HD under the same name as run-length TGA. Unreadable entries are
 * skipped with a note, while a broken picture, an oversized result or a failed write stops the run
 * with exit code 1. checkArguments decides beforehand whether to run at all.
 */
#include "tools/Scalegate.h"

#include "medialib/pictures/PictureCodecs.h"
#include "tools/ExportUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <cmath>

namespace Scalegate {

namespace {

const QString TargetFolder = QStringLiteral("HD");
const char* const UsageLine
    = "Usage: Scalegate [--help]\n"
      "Rescales every *.tga picture of the current folder into its sub-folder HD; the X and Y "
      "factors are asked for on the console.\n";

// The prompt is flushed before reading so it appears before the console waits for input.
double readFactor(const QString& prompt, QTextStream& in, QTextStream& out)
{
    out << prompt;
    out.flush();
    return parseFactor(in.readLine());
}

} // namespace

Arguments checkArguments(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    if (arguments.isEmpty())
        return Arguments::Run;
    const QString& first = arguments.first();
    // Help is given only when the switch is the sole argument; "--help --help" counts as invalid.
    if (arguments.size() == 1 && (first == QLatin1String("--help") || first == QLatin1String("-h"))) {
        out << UsageLine;
        out.flush();
        return Arguments::Help;
    }
    // Names the first argument that is not a help switch; when every argument is a help switch,
    // only the usage line is printed.
    for (const QString& argument : arguments) {
        if (argument != QLatin1String("--help") && argument != QLatin1String("-h")) {
            err << "Scalegate: unknown argument \"" << argument << "\"\n";
            break;
        }
    }
    err << UsageLine;
    err.flush();
    return Arguments::Invalid;
}

double parseFactor(const QString& line)
{
    bool ok = false;
    // The C locale fixes '.' as the decimal separator whatever the system locale is.
    const double value = QLocale::c().toDouble(line.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || value == 0)
        return DefaultFactor;
    return value;
}

qint64 scaledSide(int side, double factor)
{
    const double scaled = double(side) * factor;
    // !(scaled > 0) also catches NaN, so negative, zero and NaN results all give 0.
    if (!(scaled > 0))
        return 0;
    if (scaled >= 9.0e15)
        return qint64(9.0e15);   // far beyond any allowed picture; keeps the conversion defined
    // 720 x 1.875 is exactly 1350; 3 x 0.5 = 1.5 rounds to 2, and 5 x 0.5 = 2.5 also rounds to 2.
    return qint64(std::nearbyint(scaled));   // the default rounding: nearest, halves to even
}

int run(const QString& folder, QTextStream& in, QTextStream& out, QTextStream& err)
{
    const double xFactor = readFactor(QStringLiteral("X Size koef.(1.875) "), in, out);
    const double yFactor = readFactor(QStringLiteral("Y Size koef.(1.875) "), in, out);

    QDir dir(folder);
    if (!QFileInfo(dir.filePath(TargetFolder)).isDir() && !dir.mkdir(TargetFolder)) {
        err << "Cannot create the folder " << dir.filePath(TargetFolder) << Qt::endl;
        return 1;
    }
    // Entries come in listing order. Hidden and system entries, and folders named like "*.tga",
    // are listed too and reach the loader, which reports folders as Unreadable.
    const QStringList names = dir.entryList({QStringLiteral("*.tga")},
                                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Unsorted);
    // target is reused across pictures; SetSize and Clear(0) reset it each time.
    TBitmap32 target;
    for (const QString& name : names) {
        out << "Open file : " << name << Qt::endl;
        TBitmap32 picture;
        const ExportUnit::FileResult loaded = ExportUnit::LoadTGAFile(dir.filePath(name), picture);
        if (loaded.status == ExportUnit::FileStatus::Unreadable) {
            // A folder or unreadable file named like a picture: nothing to scale.
            err << "Skipped : " << loaded.error << Qt::endl;
            continue;
        }
        if (!loaded.ok()) {
            err << loaded.error << Qt::endl;
            return 1;
        }
        picture.SetResampler(ResamplerKind::Box);
        picture.SetDrawMode(DrawMode::Opaque);
        const qint64 width = scaledSide(picture.Width(), xFactor);
        const qint64 height = scaledSide(picture.Height(), yFactor);
        // Only non-empty sizes are checked against the limit; a zero side gives an empty target.
        if (width > 0 && height > 0 && !ombrix::pictureSizeAllowed(width, height)) {
            err << name << ": a picture of " << width << " x " << height << " is too large" << Qt::endl;
            return 1;
        }
        target.SetSize(int(width), int(height));
        target.Clear(0);
        // Drawing is skipped when either bitmap is empty, so an empty picture or scaled size gives
        // an empty target that is still saved.
        if (!target.Empty() && !picture.Empty())
            target.Draw(target.BoundsRect(), picture.BoundsRect(), picture);

        const ExportUnit::FileResult saved
            = ExportUnit::SaveTGAFile(dir.filePath(TargetFolder + QLatin1Char('/') + name), target, true);
        if (!saved.ok()) {
            err << saved.error << Qt::endl;
            return 1;
        }
        out << "Saved To File : HD\\" << name << Qt::endl;
    }
    return 0;
}

} // namespace Scalegate
