#include "players/flash/FlashPageServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

FlashPageServer::FlashPageServer(const QString& EmulatorDir, QObject* Parent)
    : QObject(Parent), emulatorDir_(EmulatorDir), server_(std::make_unique<QTcpServer>())
{
    connect(server_.get(), &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FlashPageServer::~FlashPageServer() = default;

bool FlashPageServer::Listen()
{
    if (server_->isListening())
        return true;
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        lastError_ = server_->errorString();
        return false;
    }
    return true;
}

quint16 FlashPageServer::Port() const { return server_->serverPort(); }

QString FlashPageServer::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(Port()); }

FlashPageServer::Request FlashPageServer::ReadRequest(const QByteArray& Bytes)
{
    using Kind = Request::Kind;
    Request request;
    if (Bytes.size() > MaxRequestBytes) {
        request.kind = Kind::TooLarge;
        return request;
    }
    if (!Bytes.contains("\r\n\r\n"))
        return request;
    const QList<QByteArray> words = Bytes.left(Bytes.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words[0] != "GET") {
        request.kind = Kind::Bad;
        return request;
    }
    QByteArray path = words[1];
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$"));
    if (path == "/") {
        request.kind = Kind::Page;
    } else if (path == "/movie.swf") {
        request.kind = Kind::Movie;
    } else if (path.startsWith("/emulator/") && plainName.match(QString::fromLatin1(path.mid(10))).hasMatch()) {
        request.kind = Kind::Emulator;
        request.Name = QString::fromLatin1(path.mid(10));
    } else {
        request.kind = Kind::Unknown;
    }
    return request;
}

void FlashPageServer::serve(QTcpSocket* socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    const QByteArray bytes = socket->property("request").toByteArray() + socket->readAll();
    const Request request = ReadRequest(bytes);
    using Kind = Request::Kind;
    switch (request.kind) {
    case Kind::Incomplete:
        socket->setProperty("request", bytes);
        return;
    case Kind::TooLarge:
        reply(socket, 400, "text/plain", "request too large");
        return;
    case Kind::Bad:
        reply(socket, 400, "text/plain", "bad request");
        return;
    case Kind::Page:
        reply(socket, 200, "text/html; charset=utf-8", page_);
        return;
    default:
        break;
    }
    QString file;
    QByteArray type = "application/octet-stream";
    if (request.kind == Kind::Movie && !movie_.isEmpty()) {
        file = movie_;
        type = "application/x-shockwave-flash";
    } else if (request.kind == Kind::Emulator) {
        file = QDir(emulatorDir_).filePath(request.Name);
        if (file.endsWith(QLatin1String(".wasm")))
            type = "application/wasm";     // the emulator streams its module only with this type
        else if (file.endsWith(QLatin1String(".js")))
            type = "text/javascript";
    }
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || info.size() > MaxMovieBytes) {
        reply(socket, 404, "text/plain", "not found");
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        reply(socket, 404, "text/plain", "not found");
        return;
    }
    reply(socket, 200, type, f.read(MaxMovieBytes));
}

void FlashPageServer::reply(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body)
{
    socket->setProperty("answered", true);
    socket->setProperty("request", QVariant());
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    QByteArray head = "HTTP/1.0 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    socket->write(head);
    socket->write(body);
    socket->disconnectFromHost();   // after the pending bytes are written
}
