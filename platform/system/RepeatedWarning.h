// One kind of warning that an outside peer can provoke at will (a refused line, a refused
// connection): the first is logged whole, the ones that follow within the interval are only
// counted, and the count is logged as "N more like it" at most once per interval. A flood then
// costs the log a couple of lines per interval instead of one per packet, and nothing is hidden:
// every occurrence is in a line or in a count.
//
// Control characters in the text are logged as '?', so a peer's bytes cannot forge log lines, and
// a text longer than MaxChars is cut as elidedForLog cuts it.
// Safe to call from several threads. The count of a burst is logged at the next occurrence after
// the interval, at Flush() once the interval has passed, or when the object goes.
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

namespace ombrix {

// Text a peer chose (a page name, a path, a line) cut for a log line: when it is longer than
// MaxChars, its start and its end are kept around "..." with its length, enough to tell which one
// it was without a peer making one log line as long as what it sent.
QString elidedForLog(const QString& Text, qsizetype MaxChars = 160);

class RepeatedWarning {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds DefaultInterval { 10 };
    static constexpr qsizetype MaxChars = 1000;

    // Category is a logging category function (what Q_LOGGING_CATEGORY declares); Clock is for
    // tests, steady_clock by default.
    explicit RepeatedWarning(const QLoggingCategory& (*Category)(), std::chrono::milliseconds Interval = DefaultInterval,
        Clock Now = {});
    ~RepeatedWarning(); // logs a count still pending

    RepeatedWarning(const RepeatedWarning&) = delete;
    RepeatedWarning& operator=(const RepeatedWarning&) = delete;

    // One occurrence: logged whole when it opens an interval, otherwise counted. True when it was
    // logged.
    bool Warn(const QString& Text);
    // Logs the pending count once its interval has passed (a burst that ended); Force logs it now.
    void Flush(bool Force = false);

    // Occurrences counted and not yet logged.
    int Pending() const;
    // Lines written to the log so far (occurrences and summaries).
    int LinesLogged() const;

private:
    void logCountLocked();

    const QLoggingCategory& (*category_)();
    const std::chrono::steady_clock::duration interval_;
    const Clock now_;
    mutable std::mutex mutex_;
    bool open_ = false; // an interval is running
    std::chrono::steady_clock::time_point opened_ {};
    int pending_ = 0;
    QString last_;
    int linesLogged_ = 0;
};

} // namespace ombrix
