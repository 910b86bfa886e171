/*
 * Reads animated graphics stored as numbered TGA or PNG files, one file per frame, and decodes
 * each frame from memory. The constructor keeps the file name only when the file exists, splits it
 * into the sequence's parts and counts the frames on disk. Create loads frame 0 to learn the frame
 * size, sets up the ring at that size and starts the loader. The loader thread then calls
 * fetchFrame, which reads the whole file into the reused stream_ and decodes it. decodeTga checks
 * every bound before it sizes or writes the bitmap, so a bad file leaves the target as it was.
 */
#include "medialib/media/TTGASource.h"

#include "medialib/pictures/PictureCodecs.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/settings/WideStrings.h"
#include "platform/system/WindowsPath.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr int TgaHeaderSize = 18;
constexpr int TgaTypeRaw = 2;
constexpr int TgaTypeRunLength = 10;
constexpr int TgaTopDownBit = 0x20;
constexpr int TgaPreviewFrameLimit = 12;

// LoadFrame reports these differently: WrongDepth becomes Unchanged and Broken becomes Skipped.
enum class TgaResult { Decoded, WrongDepth, Broken };

// Sets the resampler and draw mode on the picture passed in, so the caller's bitmap keeps those
// settings. The narrow copy has the same height and the width given by narrowWidth.
TBitmap32 squeezed(TBitmap32& picture)
{
    TBitmap32 narrow(ombrix::narrowWidth(picture.Width()), picture.Height());
    picture.SetDrawMode(DrawMode::Opaque);
    picture.SetResampler(ResamplerKind::Linear);
    narrow.Draw(narrow.BoundsRect(), picture.BoundsRect(), picture);
    return narrow;
}

// TGA stores each pixel's bytes blue first, then green, red and, at 32 bits, alpha, so the bytes
// are passed in reverse order.
inline Color32 tgaPixel(const std::uint8_t* p, int bytesPerPixel)
{
    const std::uint8_t a = bytesPerPixel == 4 ? p[3] : 255;
    return Color32Of(p[2], p[1], p[0], a);
}

// True when the run-length packets from pos hold total pixels before the data ends.
bool runLengthDataComplete(const std::uint8_t* data, qint64 size, qint64 pos, qint64 total, int bpp)
{
    // Walks the packet headers without writing anything. For example, at 3 bytes per pixel, header
    // 0x83 is a repeated packet of 4 pixels and moves pos by 3, while header 0x02 is a raw packet
    // of 3 pixels and moves it by 9.
    qint64 done = 0;
    while (done < total) {
        if (pos >= size)
            return false;
        const int header = data[pos++];
        const int count = (header & 0x7F) + 1;
        pos += (header & 0x80) ? bpp : qint64(count) * bpp;
        if (pos > size)
            return false;
        done += count;
    }
    return true;
}

// Every bound is checked before the first pixel is written, so a file that ends early leaves
// the caller's bitmap as it was.
TgaResult decodeTga(const QByteArray& stream, TBitmap32& bitmap, bool narrow)
{
    // The 16-bit header fields are little-endian, so bytes 12 and 13 holding 0x80 and 0x07 give a
    // width of 1920.
    const auto* data = reinterpret_cast<const std::uint8_t*>(stream.constData());
    const qint64 size = stream.size();
    if (size < TgaHeaderSize)
        return TgaResult::Broken;
    const int idLength = data[0];
    const int colorMapType = data[1];
    const int imageType = data[2];
    const int colorMapLength = data[5] | (data[6] << 8);
    const int colorMapBits = data[7];
    const int width = data[12] | (data[13] << 8);
    const int height = data[14] | (data[15] << 8);
    const int depth = data[16];
    const int descriptor = data[17];
    if (depth != 24 && depth != 32)
        return TgaResult::WrongDepth;
    // Only true-colour pictures are read: any other type (grey, colour-mapped, unknown) is refused
    // before its size is taken, so an 18-byte header cannot make us allocate and clear a picture.
    if (imageType != TgaTypeRaw && imageType != TgaTypeRunLength)
        return TgaResult::Broken;
    if (!ombrix::pictureSizeAllowed(width, height))
        return TgaResult::Broken;

    // A colour map is not expected in a true-colour file, but when one is there it is stepped
    // over rather than read as pixels.
    qint64 pos = TgaHeaderSize + idLength;
    // A map of 256 entries at 24 bits is skipped as 256 × 3 = 768 bytes.
    if (colorMapType == 1)
        pos += qint64(colorMapLength) * ((colorMapBits + 7) / 8);
    const int bpp = depth / 8;
    const qint64 total = qint64(width) * height;
    if (pos > size)
        return TgaResult::Broken;
    // A raw 1920×1080 picture at 4 bytes per pixel needs 8,294,400 bytes after pos.
    if (imageType == TgaTypeRaw && pos + total * bpp > size)
        return TgaResult::Broken;
    // A run-length packet is a header byte and at least one pixel value for at most 128 pixels:
    // bytes that cannot hold the picture are refused without walking their packets.
    if (imageType == TgaTypeRunLength && total > (size - pos) / (1 + bpp) * 128)
        return TgaResult::Broken;
    // The cheap bound comes first: with 100 bytes left at 4 bytes per pixel, at most 100 / 5 × 128
    // = 2560 pixels can follow. Only then is each packet walked, so the decode loop below can read
    // without further checks.
    if (imageType == TgaTypeRunLength && !runLengthDataComplete(data, size, pos, total, bpp))
        return TgaResult::Broken;

    // Sizing waits until every check has passed, so a rejected file never resizes the caller's
    // bitmap.
    bitmap.SetSize(width, height);
    const bool topDown = (descriptor & TgaTopDownBit) != 0;
    // For a bottom-up file 10 rows high, file row 0 lands on bitmap row 9.
    auto rowOf = [&](int fileRow) { return bitmap.ScanLine(topDown ? fileRow : height - 1 - fileRow); };
    if (imageType == TgaTypeRaw) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* s = data + pos + qint64(width) * bpp * y;
            Color32* d = rowOf(y);
            for (int x = 0; x < width; ++x, s += bpp)
                d[x] = tgaPixel(s, bpp);
        }
    } else if (imageType == TgaTypeRunLength) {
        // Packets run across row ends: the pixels form one stream in file row order.
        qint64 done = 0;
        while (done < total) {
            // pos stays in range here because runLengthDataComplete walked the same packets, and
            // the pixels each one covers, without passing size.
            const int header = data[pos++];
            const int count = (header & 0x7F) + 1;
            const bool repeated = (header & 0x80) != 0;
            for (int i = 0; i < count && done < total; ++i, ++done)
                rowOf(int(done / width))[done % width] = tgaPixel(data + pos + (repeated ? 0 : qint64(i) * bpp), bpp);
            pos += repeated ? bpp : qint64(count) * bpp;
        }
    }
    // The squeeze comes after decoding, so the checks and the decode loop work at the file's full
    // width.
    if (narrow)
        bitmap = squeezed(bitmap);
    return TgaResult::Decoded;
}

// An empty file, or one larger than MaxPictureFileBytes, is refused before the buffer is sized. A
// short read gives false, but the buffer has already been resized.
bool readWholeFile(const QString& path, QByteArray& buffer)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size <= 0 || size > ombrix::MaxPictureFileBytes)
        return false;
    buffer.resize(size);
    return file.read(buffer.data(), size) == size;
}

bool hasFileExtension(const QString& name, const char* extension)
{
    return name.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

// Target is assigned only after a successful decode, so on failure it keeps its old contents.
bool decodePngInto(const QByteArray& stream, TBitmap32& target, bool narrow)
{
    ombrix::DecodedPicture decoded = ombrix::decodePng(stream);
    if (!decoded.ok)
        return false;
    target = narrow ? squeezed(decoded.bitmap) : std::move(decoded.bitmap);
    return true;
}

} // namespace

// When the file does not exist, fileName_ stays empty and CountFrames then gives 0.
TTGASource::TTGASource(const QString& FileName, const Settings& settings) : TFrameSource(settings)
{
    if (FileExistsW(ombrix::localPathFromStored(FileName))) {
        fileName_ = FileName;
        sequence_ = ombrix::SplitFrameSequenceName(FileName);
        isPng_ = sequence_.Extension.compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0;
        frameCount_ = CountFrames();
    }
}

TTGASource::~TTGASource()
{
    // The loader thread calls the fetchFrame override and uses stream_, so it has to stop here,
    // while this class's members still exist.
    stopLoader();
}

std::unique_ptr<TTGASource> TTGASource::Create(bool Suspended, const QString& FileName, bool Narrow, int Width,
                                               int Height, bool Loop, bool LastFrameOnAir, bool Revers,
                                               int LastFrameTime, int BufferCount)
{
    Settings settings;
    settings.Narrow = Narrow;
    settings.Width = Width;
    settings.Height = Height;
    settings.Loop = Loop;
    settings.LastFrameOnAir = LastFrameOnAir;
    settings.Revers = Revers;
    settings.LastFrameTime = LastFrameTime;
    settings.BufferCount = BufferCount;
    std::unique_ptr<TTGASource> source(new TTGASource(FileName, settings));
    // With no frames, no ring is set up and the loader is never resumed.
    if (source->frameCount_ > 0) {
        LoadImageIntoBitmap32(source->FrameFileName(0), source->bitmap_, Narrow);
        source->width_ = Width > 0 ? Width : source->bitmap_.Width();
        source->height_ = Height > 0 ? Height : source->bitmap_.Height();
        // The picture loaded from frame 0 only supplies the size. It is then resized to the chosen
        // size and cleared to 0.
        source->bitmap_.SetSize(source->width_, source->height_);
        source->bitmap_.Clear(0);
        source->setupRing(BufferCount, source->width_, source->height_);
        if (!Suspended)
            source->Resume();
    }
    return source;
}

std::unique_ptr<TTGASource> TTGASource::CreateForFrame(int FrameIndex, bool Narrow, const QString& FileName)
{
    Settings settings;
    settings.Narrow = Narrow;
    std::unique_ptr<TTGASource> source(new TTGASource(FileName, settings));
    const int count = source->frameCount_;
    // A frame index outside the sequence falls back to the middle frame, capped at
    // TgaPreviewFrameLimit. With 30 frames that gives 12, with 8 frames 4, and with 0 frames it
    // gives 0 and the given file itself is loaded.
    source->previewIndex_ = FrameIndex >= 0 && FrameIndex < count ? FrameIndex : std::min(count / 2, TgaPreviewFrameLimit);
    // A missing file still gives a picture: the failure picture naming it.
    LoadImageIntoBitmap32(count > 0 ? source->FrameFileName(source->previewIndex_) : FileName, source->bitmap_,
                          Narrow);
    source->width_ = source->bitmap_.Width();
    source->height_ = source->bitmap_.Height();
    return source;
}

std::unique_ptr<TTGASource> TTGASource::CreateForFormat(bool Narrow, const QString& FileName)
{
    Settings settings;
    settings.Narrow = Narrow;
    std::unique_ptr<TTGASource> source(new TTGASource(QString(), settings));
    source->bitmap_ = LoadImageToBitmap32(FileName, Narrow);
    source->width_ = source->bitmap_.Width();
    source->height_ = source->bitmap_.Height();
    return source;
}

QString TTGASource::FrameFileName(int Index) const
{
    return ombrix::FrameFileName(sequence_, Index, frameCount_);
}

int TTGASource::CountFrames() const
{
    return fileName_.isEmpty() ? 0 : ombrix::CountFrames(sequence_);
}

TFrameSource::FetchResult TTGASource::fetchFrame(int Index, TBitmap32& Target)
{
    return LoadFrame(Index, Target);
}

TFrameSource::FetchResult TTGASource::LoadFrame(int Index, TBitmap32& Target)
{
    // A file that cannot be read, or a TGA of another depth, gives Unchanged. A PNG that fails to
    // decode, or a broken TGA, gives Skipped.
    if (!readWholeFile(ombrix::localPathFromStored(FrameFileName(Index)), stream_))
        return FetchResult::Unchanged;
    if (isPng_)
        return decodePngInto(stream_, Target, Narrow()) ? FetchResult::Loaded : FetchResult::Skipped;
    switch (decodeTga(stream_, Target, Narrow())) {
    case TgaResult::Decoded:
        return FetchResult::Loaded;
    case TgaResult::WrongDepth:
        return FetchResult::Unchanged;
    case TgaResult::Broken:
        break;
    }
    return FetchResult::Skipped;
}

bool TTGASource::DecodeTga(const QByteArray& Stream, TBitmap32& Bitmap, bool Narrow)
{
    return decodeTga(Stream, Bitmap, Narrow) == TgaResult::Decoded;
}

bool TTGASource::LoadTgaPngPicture(const QString& FileName, TBitmap32& Bitmap, bool Narrow)
{
    // The match is on the name's ending and ignores case, so "A.TGA" is read as a TGA.
    const bool tga = hasFileExtension(FileName, ".tga");
    if (!tga && !hasFileExtension(FileName, ".png"))
        return false;
    QByteArray stream;
    if (!readWholeFile(ombrix::localPathFromStored(FileName), stream))
        return false;
    return tga ? DecodeTga(stream, Bitmap, Narrow) : decodePngInto(stream, Bitmap, Narrow);
}
