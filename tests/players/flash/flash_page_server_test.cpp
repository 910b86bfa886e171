// The loopback server answers only its page, the emulator's own files and the one movie; every
// other request, however it is shaped, gets an error and never a file from elsewhere.
#include "players/flash/FlashPageServer.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ask(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!ombrix::test::waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return "no connection";
    socket.write(request);
    QByteArray answer;
    ombrix::test::waitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + socket.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(FlashPageServerTest, AnswersOnlyItsOwnFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("emulator")));
    const QString emulator = dir.filePath(QStringLiteral("emulator"));
    writeFile(emulator + QStringLiteral("/ruffle.js"), "// emulator");
    writeFile(emulator + QStringLiteral("/core.wasm"), "\0asm");
    writeFile(dir.filePath(QStringLiteral("secret.txt")), "secret");
    writeFile(dir.filePath(QStringLiteral("movie.swf")), "FWS movie");

    FlashPageServer server(emulator);
    ASSERT_TRUE(server.Listen()) << server.LastError().toStdString();
    server.SetPage("<html>page</html>");

    struct Case {
        const char* request;
        const char* status;
        const char* body;       // expected at the end of the answer; null: none checked
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.0 200", "<html>page</html>"},
        {"GET /?7 HTTP/1.1\r\n\r\n", "HTTP/1.0 200", "<html>page</html>"},
        {"GET /emulator/ruffle.js HTTP/1.1\r\n\r\n", "HTTP/1.0 200", "// emulator"},
        {"GET /movie.swf HTTP/1.1\r\n\r\n", "HTTP/1.0 404", nullptr},       // no movie set yet
        {"GET /emulator/../secret.txt HTTP/1.1\r\n\r\n", "HTTP/1.0 404", nullptr},
        {"GET /emulator/..%2Fsecret.txt HTTP/1.1\r\n\r\n", "HTTP/1.0 404", nullptr},
        {"GET /emulator/ HTTP/1.1\r\n\r\n", "HTTP/1.0 404", nullptr},
        {"GET /emulator/.. HTTP/1.1\r\n\r\n", "HTTP/1.0 404", nullptr},
        {"GET /secret.txt HTTP/1.1\r\n\r\n", "HTTP/1.0 404", nullptr},
        {"POST / HTTP/1.1\r\n\r\n", "HTTP/1.0 400", nullptr},
        {"GET /\r\n\r\n", "HTTP/1.0 400", nullptr},
        {"\r\n\r\n", "HTTP/1.0 400", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const QByteArray answer = ask(server.Port(), c.request);
        EXPECT_TRUE(answer.startsWith(c.status)) << answer.left(80).toStdString();
        if (c.body)
            EXPECT_TRUE(answer.endsWith(c.body)) << answer.toStdString();
        EXPECT_FALSE(answer.contains("secret"));
    }

    // The module is streamed by the emulator only under its own type.
    EXPECT_TRUE(ask(server.Port(), "GET /emulator/core.wasm HTTP/1.1\r\n\r\n").contains("Content-Type: application/wasm"));

    server.SetMovie(dir.filePath(QStringLiteral("movie.swf")));
    EXPECT_TRUE(ask(server.Port(), "GET /movie.swf HTTP/1.1\r\n\r\n").endsWith("FWS movie"));

    // A request that never ends its header is cut off at the cap, not buffered for ever.
    const QByteArray endless = "GET /" + QByteArray(FlashPageServer::MaxRequestBytes + 100, 'a');
    EXPECT_TRUE(ask(server.Port(), endless).startsWith("HTTP/1.0 400"));
}

} // namespace
