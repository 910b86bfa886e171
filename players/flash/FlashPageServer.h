// Serves the Flash emulator's page to the web engine that runs it, on the loopback interface
// only. The emulator fetches its WebAssembly with fetch(), which this web engine refuses for
// file: and custom schemes, so a small HTTP server on 127.0.0.1 is the one way to load it from
// local files; nothing here ever reaches the network.
//
// Three kinds of path exist and nothing else is answered: "/" (the page), "/emulator/<name>"
// (a plain file name inside the emulator folder) and "/movie.swf" (the one movie set by
// SetMovie). Requests are read up to a small cap; anything malformed gets 400 or 404.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QTcpServer;
class QTcpSocket;

class FlashPageServer : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRequestBytes = 8192;
    // A movie larger than this is refused rather than read into memory.
    static constexpr qint64 MaxMovieBytes = 512LL * 1024 * 1024;

    FlashPageServer(const QString& EmulatorDir, QObject* Parent = nullptr);
    ~FlashPageServer() override;

    // False (with LastError) when no loopback port could be had.
    bool Listen();
    QString LastError() const { return lastError_; }
    quint16 Port() const;
    QString BaseUrl() const;

    void SetPage(const QByteArray& Html) { page_ = Html; }
    void SetMovie(const QString& FileName) { movie_ = FileName; }

    // What a request's bytes (all received so far) ask for, read apart from the socket.
    struct Request {
        enum class Kind {
            Incomplete, // no blank line yet: wait for more
            TooLarge,   // more than MaxRequestBytes: 400
            Bad,        // not "GET <path> <version>": 400
            Page,       // "/"
            Movie,      // "/movie.swf"
            Emulator,   // "/emulator/<Name>", Name a plain file name
            Unknown,    // any other path: 404
        };
        Kind kind = Kind::Incomplete;
        QString Name;
    };
    static Request ReadRequest(const QByteArray& Bytes);

private:
    void serve(QTcpSocket* socket);
    void reply(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body);

    QString emulatorDir_;
    QString movie_;
    QByteArray page_;
    QString lastError_;
    std::unique_ptr<QTcpServer> server_;
};
