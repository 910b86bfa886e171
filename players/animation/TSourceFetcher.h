// Reads the sources of an animated page's data fields (files, tables, spreadsheets, web pages) on a
// thread of its own and posts what it read into each field's value box. The renderer only ever
// takes the last value: a slow web server, a spreadsheet helper or a file on a stalled network
// share delays that field's value, never a frame.
//
// Each field is read from a private copy of its settings, so the renderer can change the field
// while a reading runs.
#pragma once

#include "platform/system/ClockSource.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FieldType;
class TFieldValueBox;

class TSourceFetcher {
public:
    // Time between two readings of a local source, and of a web page or spreadsheet.
    static constexpr std::chrono::milliseconds LocalInterval {200};
    static constexpr std::chrono::milliseconds RemoteInterval {1000};

    // Readings are timed on Clock's steady count (the system's when null); tests move their own.
    explicit TSourceFetcher(const ombrix::ClockSource* Clock = nullptr);
    ~TSourceFetcher();   // stops and joins (a running reading ends first)
    TSourceFetcher(const TSourceFetcher&) = delete;
    TSourceFetcher& operator=(const TSourceFetcher&) = delete;

    // Before Start: the field is read from a copy of its present settings.
    void Add(const FieldType& Field, std::shared_ptr<TFieldValueBox> Box);
    bool Empty() const { return entries_.empty(); }
    void Start();
    // Asks the thread to end; Join waits for it.
    void Stop();
    void Join();

    // Whether a source is read here rather than by the renderer: every source that
    // FieldSources::ReadSourceValue reads (not the time codes, the timers and the feeds).
    static bool IsFetched(const QByteArray& Source);
    // Time between two readings of the source: RemoteInterval for a web page, a spreadsheet or a
    // document at a web address, LocalInterval for the rest.
    static std::chrono::milliseconds Interval(const QByteArray& Source);

private:
    struct Entry;
    void run();

    const ombrix::ClockSource& clock_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
