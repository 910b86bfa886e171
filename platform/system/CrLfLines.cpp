#include "platform/system/CrLfLines.h"

namespace ombrix {

bool CrLfLines::Feed(const QByteArray& Received, const std::function<bool(const QByteArray&)>& Line)
{
    static const QByteArray LineEnd("\r\n");
    buffer_.append(Received);
    qsizetype end;
    while ((end = buffer_.indexOf(LineEnd)) >= 0) {
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + LineEnd.size());
        if (skipping_) {
            skipping_ = false;
            continue;
        }
        if (!Line(line))
            return false;
    }
    bool began = false;
    if (buffer_.size() > maxBytes_ && !skipping_) {
        skipping_ = true;
        began = true;
    }
    // Keep a final CR only: it may be the first half of the CR LF that ends the skipped line.
    if (skipping_)
        buffer_ = buffer_.endsWith('\r') ? QByteArray(1, '\r') : QByteArray();
    return began;
}

void CrLfLines::Clear()
{
    buffer_.clear();
    skipping_ = false;
}

} // namespace ombrix
