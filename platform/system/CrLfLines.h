// The lines of a byte stream from a peer, each ended by CR LF, as the keyer link and the
// automation port send them. Bytes go in as they arrive; every whole line comes out once, in
// order, without its CR LF. A line that grows past MaxBytes before its end is a peer out of step:
// it is skipped up to its CR LF and never held whole, so a peer cannot make the reader keep more
// than MaxBytes.
#pragma once

#include <QByteArray>

#include <functional>

namespace ombrix {

class CrLfLines {
public:
    explicit CrLfLines(qsizetype MaxBytes) : maxBytes_(MaxBytes) {}

    // Appends Received and hands each whole line to Line, which returns false to stop reading
    // (what is left stays for the next Feed). True when this call found the current line too long
    // and began skipping it.
    bool Feed(const QByteArray& Received, const std::function<bool(const QByteArray&)>& Line);

    // The line being received is being skipped (it outgrew MaxBytes).
    bool Skipping() const { return skipping_; }
    // Bytes held: the start of a line not yet ended.
    qsizetype Pending() const { return buffer_.size(); }
    const QByteArray& PendingText() const { return buffer_; }
    void Clear();

private:
    qsizetype maxBytes_;
    QByteArray buffer_;
    bool skipping_ = false;
};

} // namespace ombrix
