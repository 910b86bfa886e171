// "Nothing more came" holds only once the code under test has had its turn; a fixed wait gives it
// that turn on a fast machine and not on a loaded one. A marker gives it for certain: an action
// the code handles strictly after the one under test, in the code's own order (a command sent
// behind it on the same line, a call posted behind it to the same thread, a message sent behind it
// on the same bus). Once the marker's effect shows, the action under test has been handled, and
// the test may check that nothing more came of it:
//     client->write("LOGO0004 ON\r\n");                                   // under test
//     ASSERT_TRUE(passMarker("the release behind it",
//         [&] { client->write("T\\14\\A\\\\\r\n"); },                    // the marker
//         [&] { return sink.clears.size() == 1; }));                      // its effect
//     EXPECT_EQ(sink.commands.size(), 1u);                                // nothing more came
#pragma once

#include "support/TestEnvironment.h"

#include <QIODevice>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace ombrix::test {

// Sends the marker, then runs the event loop until its effect shows; at the deadline it fails,
// naming the marker.
template <typename Send, typename Seen>
::testing::AssertionResult passMarker(const char* what, Send send, Seen seen, int timeoutMs = DefaultWaitMs)
{
    send();
    return waitUntil(what, seen, timeoutMs);
}

// The marker of a thread's event queue: a call posted to Context's thread runs after every call
// and event posted there before it. Returns once it has run (the caller's thread keeps its own
// event loop turning meanwhile).
inline ::testing::AssertionResult passQueuedMarker(const char* what, QObject* Context,
                                                   int timeoutMs = DefaultWaitMs)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    if (!QMetaObject::invokeMethod(Context, [ran] { ran->store(true); }, Qt::QueuedConnection))
        return ::testing::AssertionFailure() << "could not post the marker " << what;
    return waitUntil(what, [ran] { return ran->load(); }, timeoutMs);
}

// The reads of a socket by its owner, each counted once the owner has handled it: the count is
// connected to readyRead after the owner's own reader, and Qt calls a signal's receivers in the
// order they were connected. Once the count grew past a write, the owner has read what the write
// sent, and the test may check what it made of it:
//     ReadCount reads(link->Socket());
//     send("SCORE=2:");
//     ASSERT_TRUE(waitUntil("the half line read", [&] { return reads.Count() > 0; }));
//     EXPECT_TRUE(values.isEmpty()) << "half a line is no value";
// A null socket is never read.
class ReadCount {
public:
    explicit ReadCount(QIODevice* Socket)
    {
        if (Socket)
            QObject::connect(Socket, &QIODevice::readyRead, [count = count_] { ++*count; });
    }
    int Count() const { return *count_; }

private:
    // Shared with the connection, which may outlive the count.
    std::shared_ptr<int> count_ = std::make_shared<int>(0);
};

// The reads of a local client's connection on the server's side: the server's socket (a child of
// Server, as QTcpServer and the programs' servers keep them) whose peer is Client. A failure, and
// a count that never grows, when there is none. (A template, so only its users need QtNetwork.)
template <typename TcpSocket>
ReadCount serverSideReads(const QObject& Server, const TcpSocket& Client)
{
    for (TcpSocket* socket : Server.findChildren<TcpSocket*>())
        if (socket->peerPort() == Client.localPort())
            return ReadCount(socket);
    ADD_FAILURE() << "no server side for a client";
    return ReadCount(nullptr);
}

// The log lines, from any thread, that contain Text while the watch lives; the ones before it
// are passed on to the handler it replaced. A line the code writes once it has done something
// (or decided to do nothing) is the marker of a wait for it. One watch at a time.
class LogWatch {
public:
    explicit LogWatch(QString Text)
    {
        std::lock_guard lock(state().mutex);
        state().text = std::move(Text);
        state().lines.clear();
        previous_ = qInstallMessageHandler(&LogWatch::keep);
        state().previous = previous_;
    }
    ~LogWatch() { qInstallMessageHandler(previous_); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    QStringList Lines() const
    {
        std::lock_guard lock(state().mutex);
        return state().lines;
    }
    qsizetype Count() const { return Lines().size(); }

private:
    struct State {
        std::mutex mutex;
        QString text;
        QStringList lines;
        QtMessageHandler previous = nullptr;
    };
    static State& state()
    {
        static State shared;
        return shared;
    }
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& line)
    {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard lock(state().mutex);
            if (line.contains(state().text))
                state().lines.append(line);
            previous = state().previous;
        }
        if (previous)
            previous(type, context, line);
    }

    QtMessageHandler previous_ = nullptr;
};

} // namespace ombrix::test
