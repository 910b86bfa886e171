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

void FlashPageServer::serve(QTcpSocket* socket)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (request.size() > MaxRequestBytes) {
        reply(socket, 400, "text/plain", "request too large");
        return;
    }
    if (!request.contains("\r\n\r\n")) {
        socket->setProperty("request", request);
        return;
    }
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words[0] != "GET") {
        reply(socket, 400, "text/plain", "bad request");
        return;
    }
    QByteArray path = words[1];
    const int query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);

    if (path == "/") {
        reply(socket, 200, "text/html; charset=utf-8", page_);
        return;
    }
    QString file;
    QByteArray type = "application/octet-stream";
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$"));
    if (path == "/movie.swf" && !movie_.isEmpty()) {
        file = movie_;
        type = "application/x-shockwave-flash";
    } else if (path.startsWith("/emulator/") && plainName.match(QString::fromLatin1(path.mid(10))).hasMatch()) {
        file = QDir(emulatorDir_).filePath(QString::fromLatin1(path.mid(10)));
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
