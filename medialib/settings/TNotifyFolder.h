// Watches one folder, or one file, for changes and calls its handlers: OnChangeNoSync on the
// watching thread as soon as the change is seen, OnChange afterwards on the main thread. A watched
// file calls them only when its last-write time really changed, so a save that rewrites the same
// content at the same time, or a change to a neighbouring file, stays silent.
//
// A folder that does not exist yet is tried again every second, so a watcher can be set up before
// the folder appears (a removable drive, a network share mounted later).
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TNotifyThread;

class TNotifyFolder : public QObject {
public:
    using TNotifyEvent = std::function<void(TNotifyFolder* Sender)>;

    explicit TNotifyFolder(QObject* Owner = nullptr);
    ~TNotifyFolder() override; // stops and joins the watching thread; no handler runs afterwards
    TNotifyFolder(const TNotifyFolder&) = delete;
    TNotifyFolder& operator=(const TNotifyFolder&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value);

    // Watching a folder clears FileName; watching a file clears Folder.
    QString Folder() const { return folder_; }
    void SetFolder(const QString& Value);
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& Value);

    void SetOnChange(TNotifyEvent Handler);
    void SetOnChangeNoSync(TNotifyEvent Handler);

    // Last-write time of the watched file (100 ns units since 1601), updated on each change.
    qint64 FileTime() const;

private:
    friend class TNotifyThread;

    bool enabled_ = false;
    QString folder_;
    QString fileName_;
    std::unique_ptr<TNotifyThread> thread_;
};
