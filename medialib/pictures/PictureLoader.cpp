// Picture loading with matte files, the narrow squeeze and the failure picture.
#include "medialib/pictures/PictureLoader.h"

#include "medialib/pictures/PictureCodecs.h"
#include "medialib/settings/WideStrings.h"
#include "platform/system/WindowsPath.h"

#include <QFont>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QPen>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPictureLoader, "ombrix.picture.loader")

namespace {

constexpr Color32 OpaqueBlack = Color32Of(0, 0, 0, 255);
constexpr Color32 White = Color32Of(255, 255, 255, 255);
constexpr int FailureSide = 240;
constexpr int FailureBandHeight = 16;

// Stored names use backslashes, local ones slashes; a name may come in either form.
int lastSeparator(const QString& name)
{
    // lastIndexOf gives -1 when a separator is absent, so callers adding 1 start at the name's
    // first character.
    return std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
}

QString nameWithoutFolder(const QString& name)
{
    return name.mid(lastSeparator(name) + 1);
}

//     alpha = (61 R + 174 G + 21 B) shr 8
// The weights sum to 256, so white gives 255 and black 0.
void alphaFromIntensity(TBitmap32& picture, const TBitmap32& matte)
{
    const std::size_t count = std::size_t(picture.Width()) * std::size_t(picture.Height());
    Color32* p = picture.Bits();
    const Color32* m = matte.Bits();
    for (std::size_t i = 0; i < count; ++i) {
        const Color32 c = m[i];
        const Color32 a = (61 * RedOf(c) + 174 * GreenOf(c) + 21 * BlueOf(c)) >> 8;
        // The picture keeps its colour bytes; only the top (alpha) byte is replaced. The matte
        // must have the same size, which ApplyMatteFile checks.
        p[i] = (p[i] & 0x00FFFFFFu) | (a << 24);
    }
}

TBitmap32 narrowSqueeze(TBitmap32& picture)
{
    // Only the width shrinks. Opaque mode copies the source's alpha instead of blending it, and
    // the draw settings stay changed on the caller's picture.
    TBitmap32 narrow(ombrix::narrowWidth(picture.Width()), picture.Height());
    picture.SetDrawMode(DrawMode::Opaque);
    picture.SetResampler(ResamplerKind::Linear);
    narrow.Draw(narrow.BoundsRect(), picture.BoundsRect(), picture);
    return narrow;
}

bool hasFontDatabase()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

namespace ombrix {

QString matteFileName(const QString& FileName)
{
    // The matte name goes before the extension: "b.png" gives "b.matte.png". A dot that is absent,
    // or lies in a folder name, means the name has no extension: "d.x/n" gives "d.x/n.matte".
    const int nameStart = lastSeparator(FileName) + 1;
    const int dot = FileName.lastIndexOf(u'.');
    if (dot < nameStart)
        return FileName + QLatin1String(".matte");
    return FileName.left(dot) + QLatin1String(".matte") + FileName.mid(dot);
}

int narrowWidth(int width)
{
    // 0.703125 = 45 / 64, so the product is exact and the rounding can be done in integers.
    const qint64 scaled = qint64(width) * 45;
    qint64 whole = scaled / 64;
    const qint64 rest = scaled % 64;
    // Halves round to even. Width 32 gives 1440 = 22 × 64 + 32, so 22 stays; width 96 gives 4320 =
    // 67 × 64 + 32, so 67 becomes 68.
    if (rest > 32 || (rest == 32 && (whole & 1)))
        ++whole;
    return int(whole);
}

} // namespace ombrix

void ApplyMatteFile(TBitmap32& Picture, const QString& FileName)
{
    const QString mattePath = ombrix::localPathFromStored(ombrix::matteFileName(FileName));
    // Without a matte the picture is made fully opaque, whatever alpha it decoded with.
    if (Picture.Empty() || !FileExistsW(mattePath)) {
        Picture.ResetAlpha(255);
        return;
    }
    const ombrix::DecodedPicture matte = ombrix::decodePictureFile(mattePath);
    // A matte that fails to decode, or differs in size, is ignored and the picture made opaque.
    if (matte.ok && matte.bitmap.Width() == Picture.Width() && matte.bitmap.Height() == Picture.Height())
        alphaFromIntensity(Picture, matte.bitmap);
    else
        Picture.ResetAlpha(255);
}

void DrawImageLoadFailure(int Height, int Width, TBitmap32& Target, const QString& FileName)
{
    // If either side is not given, both become 240.
    const int width = (Height < 1 || Width < 1) ? FailureSide : Width;
    const int height = (Height < 1 || Width < 1) ? FailureSide : Height;
    // A requested size over the limit leaves Target empty instead of allocating it.
    if (!ombrix::pictureSizeAllowed(width, height)) {
        Target.SetSize(0, 0);
        return;
    }
    Target.SetSize(width, height);

    // The canvas is at least 240 each way, so the band and its text fit; it is scaled to the
    // requested size at the end.
    TBitmap32 work(std::max(width, FailureSide), std::max(height, FailureSide));
    const int workW = work.Width();
    const int workH = work.Height();
    work.FrameRectS(0, 0, width, height, White);
    work.FrameRectS(1, 1, workW - 1, workH - 1, White);
    work.FillRectS(0, 0, workW, FailureBandHeight, White);
    {
        // Every pixel here is either clear (all zero) or opaque, where premultiplied and straight
        // colour are the same bytes; painting in Qt's native premultiplied form is many times
        // faster than through the straight-alpha format.
        QImage image(reinterpret_cast<uchar*>(work.Bits()), workW, workH, workW * int(sizeof(Color32)),
                     QImage::Format_ARGB32_Premultiplied);
        // The image wraps work's pixels, and the painter ends at the closing brace, before work is
        // drawn onto Target.
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 2));
        // White 2-pixel diagonals every 8 pixels, starting from the top-left corner.
        for (int offset = 8; offset < 2 * workW; offset += 8)
            painter.drawLine(0, offset, offset, 0);
        if (hasFontDatabase()) {
            QFont font(QStringLiteral("Arial"));
            font.setBold(true);
            font.setPixelSize(11);
            font.setStyleStrategy(QFont::PreferAntialias);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.setRenderHint(QPainter::TextAntialiasing, true);
            // The file name without its folder, in black on the white band at the top.
            painter.drawText(QRect(1, 1, workW - 1, FailureBandHeight - 1), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral(" Cannot load image! ") + nameWithoutFolder(FileName));
        }
    }
    work.SetDrawMode(DrawMode::Opaque);
    work.SetResampler(ResamplerKind::Linear);
    // The canvas is stretched over all of Target with the linear resampler; opaque mode copies its
    // pixels unblended.
    Target.Draw(Target.BoundsRect(), work.BoundsRect(), work);
}

bool LoadPictureWithMatte(int Height, int Width, const QString& FileName, bool Narrow, TBitmap32& Target)
{
    const QString path = ombrix::localPathFromStored(FileName);
    if (!FileExistsW(path)) {
        // Every failure path still leaves the failure picture in Target, and returns false.
        DrawImageLoadFailure(Height, Width, Target, FileName);
        return false;
    }
    ombrix::DecodedPicture decoded = ombrix::decodePictureFile(path);
    if (!decoded.ok) {
        DrawImageLoadFailure(Height, Width, Target, FileName);
        return false;
    }
    TBitmap32 work = std::move(decoded.bitmap);
    // A PNG keeps its alpha only for the colour types that carry one; a palette or grey PNG
    // with a transparent colour is treated like any picture without alpha.
    if (!decoded.ownAlpha)
        ApplyMatteFile(work, FileName);
    // The squeeze comes first, so a size of 0 or less below means the squeezed size.
    if (Narrow)
        work = narrowSqueeze(work);

    const int width = Width >= 1 ? Width : work.Width();
    const int height = Height >= 1 ? Height : work.Height();
    if (!ombrix::pictureSizeAllowed(width, height)) {
        DrawImageLoadFailure(Height, Width, Target, FileName);
        return false;
    }
    Target.SetSize(width, height);
    // Target starts opaque black, and the picture is drawn opaque from its top-left corner.
    Target.Clear(OpaqueBlack);
    work.SetDrawMode(DrawMode::Opaque);
    Target.Draw(0, 0, work);
    return true;
}

void LogPictureNotLoaded(const QString& FileName)
{
    const bool exists = FileExistsW(ombrix::localPathFromStored(FileName));
    // The message says whether the file exists, telling a missing file from one that cannot be
    // decoded.
    qCWarning(lcPictureLoader).noquote() << (exists ? "picture cannot be read:" : "picture not found:") << FileName;
}

QString PictureNotLoadedReason(const QString& FileName)
{
    return FileExistsW(ombrix::localPathFromStored(FileName)) ? QStringLiteral("the file cannot be read as a picture")
                                                               : QStringLiteral("the file is not found");
}

bool LoadPictureForAir(int Height, int Width, const QString& FileName, bool Narrow, TBitmap32& Target)
{
    if (LoadPictureWithMatte(Height, Width, FileName, Narrow, Target))
        return true;
    // Unlike the other loaders, a failure leaves Target empty here, not holding the failure
    // picture.
    Target.SetSize(0, 0);
    LogPictureNotLoaded(FileName);
    return false;
}

TBitmap32 LoadImageToBitmap32(const QString& FileName, bool Narrow)
{
    TBitmap32 bitmap;
    // A size of -1 keeps the picture's own size; on failure the 240 × 240 failure picture is
    // returned.
    LoadPictureWithMatte(-1, -1, FileName, Narrow, bitmap);
    return bitmap;
}

bool LoadImageIntoBitmap32(const QString& FileName, TBitmap32& Target, bool Narrow)
{
    // On false, Target holds the failure picture.
    return LoadPictureWithMatte(-1, -1, FileName, Narrow, Target);
}

TBitmap32 LoadImageToBitmap32Sized(int Height, int Width, const QString& FileName, bool Narrow)
{
    TBitmap32 bitmap;
    LoadPictureWithMatte(Height, Width, FileName, Narrow, bitmap);
    return bitmap;
}
