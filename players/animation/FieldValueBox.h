// The hand-over of a live field value to the renderer thread. Data sockets (GUI thread) and the
// source fetcher (its own thread) post values here; the renderer takes them once per frame and is
// the only one that touches the field itself, so the field's text never changes under its layout.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

class TFieldValueBox {
public:
    // A value from a data socket: the field shows it and starts its effect cycle.
    void PostSocketValue(const QString& Text)
    {
        std::lock_guard lock(mutex_);
        socketText_ = Text;
    }
    // What a source reading gave (text and picture value).
    void PostFetched(const QString& Text, const QByteArray& Picture)
    {
        std::lock_guard lock(mutex_);
        fetchedText_ = Text;
        fetchedPicture_ = Picture;
        Fetched = true;
    }
    // The first reading ended, with a value or without one.
    void MarkFetched() { Fetched = true; }

    std::optional<QString> TakeSocketValue()
    {
        std::lock_guard lock(mutex_);
        std::optional<QString> value;
        value.swap(socketText_);
        return value;
    }
    bool TakeFetched(QString& Text, QByteArray& Picture)
    {
        std::lock_guard lock(mutex_);
        if (!fetchedText_)
            return false;
        Text = *fetchedText_;
        Picture = fetchedPicture_;
        fetchedText_.reset();
        return true;
    }

    std::atomic<bool> Fetched {false};

private:
    std::mutex mutex_;
    std::optional<QString> socketText_;
    std::optional<QString> fetchedText_;
    QByteArray fetchedPicture_;
};
