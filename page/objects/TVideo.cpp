#include "page/objects/TVideo.h"

#include "medialib/media/MediaGraph.h"
#include "platform/system/AnsiText.h"
#include "platform/system/WindowsPath.h"

#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cmath>
#include <memory>

namespace {

struct GstUnref {
    void operator()(gpointer p) const { gst_object_unref(p); }
};
using ElementPtr = std::unique_ptr<GstElement, GstUnref>;

bool isClip(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("avi") || suffix == QLatin1String("mov");
}

void squeeze(TBitmap32& frame)
{
    if (frame.Empty())
        return;
    TBitmap32 narrow(std::max(1, int(std::lround(frame.Width() * 0.703125))), frame.Height());
    frame.SetResampler(ResamplerKind::Linear);
    frame.SetDrawMode(DrawMode::Opaque);
    narrow.Draw(narrow.BoundsRect(), frame.BoundsRect(), frame);
    frame = std::move(narrow);
}

// Decodes frame `index` of a clip into out; false on any failure or when the time runs out.
bool clipFrame(const QString& path, int index, int timeoutMs, TBitmap32& out)
{
    if (!InitMedia())
        return false;
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
    const QByteArray description = "uridecodebin uri=\"" + uri +
                                   "\" ! videoconvert ! video/x-raw,format=BGRA ! appsink name=sink sync=false";
    GError* error = nullptr;
    ElementPtr pipeline(gst_parse_launch(description.constData(), &error));
    if (error) {
        g_error_free(error);
        return false;
    }
    if (!pipeline)
        return false;
    ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    const GstClockTime limit = GstClockTime(timeoutMs) * GST_MSECOND;
    bool ok = false;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
        gst_element_get_state(pipeline.get(), nullptr, nullptr, limit) == GST_STATE_CHANGE_SUCCESS) {
        if (index > 0) {
            gst_element_seek_simple(pipeline.get(), GST_FORMAT_DEFAULT,
                                    GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), gint64(index));
            gst_element_get_state(pipeline.get(), nullptr, nullptr, limit);
        }
        GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink.get()), limit);
        if (sample) {
            GstCaps* caps = gst_sample_get_caps(sample);
            const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
            int w = 0;
            int h = 0;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) && w > 0 &&
                h > 0 && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const size_t stride = size_t(w) * 4;
                if (map.size >= stride * size_t(h)) {
                    out.SetSize(w, h);
                    for (int y = 0; y < h; ++y)
                        memcpy(out.ScanLine(y), map.data + stride * size_t(y), stride);
                    ok = true;
                }
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return ok;
}

} // namespace

QString TVideo::SequenceFrameFile(const QString& file, int k)
{
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? file.mid(dot) : QString();
    QString prefix = dot >= 0 ? file.left(dot) : file;
    int digits = 0;
    while (digits < 8 && digits < prefix.size() && prefix.at(prefix.size() - 1 - digits).isDigit())
        ++digits;
    if (digits == 0)
        return k == 0 ? file : prefix + QString::number(k) + extension;
    const qint64 first = prefix.right(digits).toLongLong();
    prefix.chop(digits);
    return prefix + QString::number(first + k).rightJustified(digits, QLatin1Char('0')) + extension;
}

TVideo::TVideo(const QByteArray& FileName, bool Anamorphic, int Frame, int timeoutMs)
{
    const QString path = ombrix::localPathFromStored(ombrix::ansiToUnicode(FileName));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (isClip(path)) {
        if (!clipFrame(path, std::max(0, Frame), timeoutMs, frame_))
            frame_ = TBitmap32();
    } else {
        QImageReader reader(SequenceFrameFile(path, std::max(0, Frame)));
        const QImage image = reader.read();
        if (!image.isNull())
            frame_.AssignFrom(image);
    }
    if (Anamorphic)
        squeeze(frame_);
}

TVideo::~TVideo() = default;

QSize TVideo::FrameSize(const QByteArray& FileName, bool Anamorphic)
{
    const QString path = ombrix::localPathFromStored(ombrix::ansiToUnicode(FileName));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QSize size;
    if (isClip(path)) {
        TVideo video(FileName, false, 0);
        if (const TBitmap32* frame = video.GetBitmap())
            size = QSize(frame->Width(), frame->Height());
    } else {
        size = QImageReader(path).size();
    }
    if (size.isValid() && Anamorphic)
        size.setWidth(std::max(1, int(std::lround(size.width() * 0.703125))));
    return size;
}
