// Counted warnings.
#include "platform/system/RepeatedWarning.h"

#include <algorithm>

namespace ombrix {

namespace {

// The text often carries what a peer sent: a control character in it could forge a line of its
// own in the log.
QString printable(const QString& whole)
{
    QString text = elidedForLog(whole, RepeatedWarning::MaxChars);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    return text;
}

} // namespace

QString elidedForLog(const QString& Text, qsizetype MaxChars)
{
    if (Text.size() <= MaxChars)
        return Text;
    // Two thirds of the room for the start, where a name begins, the rest for its end (the file
    // name of a path, the ending of a line).
    const qsizetype tail = std::max<qsizetype>(MaxChars / 3, 1);
    const qsizetype head = std::max<qsizetype>(MaxChars - tail, 1);
    return Text.left(head) + QStringLiteral("...") + Text.right(tail)
        + QStringLiteral(" (%1 characters)").arg(Text.size());
}

RepeatedWarning::RepeatedWarning(const QLoggingCategory& (*Category)(), std::chrono::milliseconds Interval, Clock Now)
    : category_(Category)
    , interval_(Interval)
    , now_(Now ? std::move(Now) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

RepeatedWarning::~RepeatedWarning()
{
    Flush(true);
}

bool RepeatedWarning::Warn(const QString& Text)
{
    std::lock_guard guard(mutex_);
    const auto now = now_();
    if (open_ && now - opened_ < interval_) {
        ++pending_;
        last_ = printable(Text);
        return false;
    }
    logCountLocked();
    open_ = true;
    opened_ = now;
    qCWarning(category_).noquote() << printable(Text);
    ++linesLogged_;
    return true;
}

void RepeatedWarning::Flush(bool Force)
{
    std::lock_guard guard(mutex_);
    if (pending_ == 0 || (!Force && now_() - opened_ < interval_))
        return;
    logCountLocked();
    // The next occurrence opens a fresh interval and is logged whole.
    open_ = false;
}

int RepeatedWarning::Pending() const
{
    std::lock_guard guard(mutex_);
    return pending_;
}

int RepeatedWarning::LinesLogged() const
{
    std::lock_guard guard(mutex_);
    return linesLogged_;
}

void RepeatedWarning::logCountLocked()
{
    if (pending_ == 0)
        return;
    qCWarning(category_).noquote() << QStringLiteral("%1 more like it, the last: %2").arg(pending_).arg(last_);
    ++linesLogged_;
    pending_ = 0;
    last_.clear();
}

} // namespace ombrix
