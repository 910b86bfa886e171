// The sources a data field reads, made in a test: .DBF tables, zip archives and the spreadsheets
// made of them, and a loopback HTTP server for web pages and documents at a web address.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <zlib.h>

namespace ombrix::test {

struct DbfColumn {
    const char* name;
    char type;
    int length;
    int decimals;
};

// A dBase III table: 32-byte header, descriptors, 0x0D, then records of the flag byte and columns.
inline QByteArray makeDbf(const std::vector<DbfColumn>& columns, const std::vector<std::vector<QByteArray>>& rows,
                          char version = 0x03, const std::vector<bool>& deleted = {})
{
    // Starts at 1 for the deletion-flag byte, so columns of length 10 and 5 give records of 16
    // bytes.
    int recordLength = 1;
    for (const DbfColumn& c : columns)
        recordLength += c.length;
    // The fixed 32-byte header, one 32-byte descriptor per column and the 0x0D terminator: two
    // columns give 97.
    const int headerLength = 32 + 32 * int(columns.size()) + 1;
    QByteArray out(32, '\0');
    out[0] = version;
    // Bytes 1 to 3 are the last-update date as year since 1900, month and day.
    out[1] = 126;
    out[2] = 5;
    out[3] = 1;
    // Writes the low 16 bits little-endian. Bytes 6 and 7 stay zero, so the 32-bit record count at
    // offset 4 reads as rows.size() for up to 65535 rows.
    const auto put16 = [&](int at, int v) { out[at] = char(v & 0xFF); out[at + 1] = char((v >> 8) & 0xFF); };
    put16(4, int(rows.size()));
    put16(8, headerLength);
    put16(10, recordLength);
    for (const DbfColumn& c : columns) {
        QByteArray d(32, '\0');
        d.replace(0, int(qstrlen(c.name)), c.name);
        d[11] = c.type;
        d[12] = 'Z';   // garbage where the offset goes in memory
        d[16] = char(c.length);
        d[17] = char(c.decimals);
        out += d;
    }
    out += '\x0D';
    for (size_t r = 0; r < rows.size(); ++r) {
        QByteArray record(recordLength, ' ');
        // A row past the end of deleted, or with every flag empty, is written live with a space
        // flag.
        record[0] = r < deleted.size() && deleted[r] ? '*' : ' ';
        int at = 1;
        for (size_t i = 0; i < columns.size(); ++i) {
            // Each row must hold at least as many values as there are columns.
            const QByteArray& v = rows[r][i];
            // Numbers are right-aligned, text left-aligned.
            const int start = columns[i].type == 'N' ? at + columns[i].length - int(v.size()) : at;
            // For an N column of length 5 at offset 1, "42" starts at 1 + 5 - 2 = 4 and fills
            // bytes 4 and 5.
            record.replace(start, int(v.size()), v);
            at += columns[i].length;
        }
        out += record;
    }
    // The 0x1A end-of-file marker follows the last record.
    out += '\x1A';
    return out;
}

// A zip archive of the given members, the first stored and the others deflated.
inline QByteArray makeZip(const std::vector<std::pair<QString, QByteArray>>& members)
{
    QByteArray out;
    QByteArray central;
    const auto put16 = [](QByteArray& b, quint32 v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); };
    const auto put32 = [&](QByteArray& b, quint32 v) { put16(b, v & 0xFFFF); put16(b, v >> 16); };
    bool first = true;
    for (const auto& [name, data] : members) {
        QByteArray packed = data;
        // Method 0 is stored and 8 is deflate. Keeping the first member stored is what lets
        // odsWith put the mimetype uncompressed at the front of the archive.
        const quint32 method = first ? 0 : 8;
        if (!first) {
            // compressBound plus some slack lets a single deflate call with Z_FINISH write the
            // whole stream.
            packed.resize(qsizetype(compressBound(uLong(data.size()))) + 64);
            z_stream z {};
            // Negative window bits give raw deflate with no zlib header or trailer, the form zip
            // members hold.
            deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
            z.avail_in = uInt(data.size());
            z.next_out = reinterpret_cast<Bytef*>(packed.data());
            z.avail_out = uInt(packed.size());
            deflate(&z, Z_FINISH);
            packed.resize(qsizetype(z.total_out));
            deflateEnd(&z);
        }
        first = false;
        // The CRC and the second size field are taken over the uncompressed bytes, while the first
        // size is the packed length.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        const QByteArray utf8 = name.toUtf8();
        // The central directory entry points back at this local header through this offset.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20); put16(out, 0); put16(out, method); put16(out, 0); put16(out, 0);
        put32(out, crc); put32(out, quint32(packed.size())); put32(out, quint32(data.size()));
        put16(out, quint32(utf8.size())); put16(out, 0);
        out += utf8 + packed;
        put32(central, 0x02014b50);
        put16(central, 20); put16(central, 20); put16(central, 0); put16(central, method); put16(central, 0);
        put16(central, 0); put32(central, crc); put32(central, quint32(packed.size()));
        put32(central, quint32(data.size())); put16(central, quint32(utf8.size())); put16(central, 0);
        put16(central, 0); put16(central, 0); put16(central, 0); put32(central, 0); put32(central, offset);
        central += utf8;
    }
    // The end record has disk numbers 0, the member count for this disk and overall, the central
    // directory's size and start, and no comment.
    const quint32 centralAt = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0); put16(out, 0); put16(out, quint32(members.size())); put16(out, quint32(members.size()));
    put32(out, quint32(central.size())); put32(out, centralAt); put16(out, 0);
    return out;
}

// An OpenDocument spreadsheet whose body holds the given tables.
inline QByteArray odsWith(const QByteArray& body)
{
    // The mimetype member must come first so that makeZip stores it. The body is placed inside
    // office:spreadsheet, where the table prefix is declared.
    return makeZip({
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"content.xml",
         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
             + body + "</office:spreadsheet></office:body></office:document-content>"},
    });
}

// A loopback HTTP/1.0 responder on its own thread (the fetch blocks the test's thread). Each
// connection gets one answer and is closed.
class HttpResponder {
public:
    // A route returns one of these. When silent is set, nothing is written and the connection is
    // held until the client closes it or the responder stops.
    struct Answer {
        QByteArray head;   // status line and headers, without the blank line
        QByteArray body;
        bool silent = false;
    };
    explicit HttpResponder(std::map<QByteArray, std::function<Answer(const QByteArray& request)>> routes)
        : routes_(std::move(routes))
    {
        // The promise lives on the constructor's stack. This is sound because port.get() blocks
        // until serve has set the value, so port_ is known before url() can be used.
        std::promise<quint16> ready;
        auto port = ready.get_future();
        thread_ = std::thread([this, &ready] { serve(ready); });
        port_ = port.get();
    }
    // serve sees stop_ within 50 ms when idle, but reading a request can wait up to 2 s per read.
    ~HttpResponder()
    {
        stop_ = true;
        thread_.join();
    }
    // A page of text/html.
    static Answer Ok(const QByteArray& body) { return {"HTTP/1.0 200 OK\r\nContent-Type: text/html", body}; }
    QByteArray url(const char* path) const { return "http://127.0.0.1:" + QByteArray::number(port_) + path; }
    // Counts every accepted connection, including 404s and silent answers.
    int requests() const { return requests_; }

private:
    void serve(std::promise<quint16>& ready)
    {
        // The server lives on the serving thread, so its sockets do too. Port 0 lets the system
        // choose a free port.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        ready.set_value(server.serverPort());
        while (!stop_) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray request;
            // Reads only up to the blank line after the headers; any request body beyond that is
            // not awaited.
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
                request += socket->readAll();
            ++requests_;
            // The second space-separated word of the request line is the route key. "GET /a.html
            // HTTP/1.0" gives "/a.html", and any query string stays part of the key.
            const QByteArray path = request.split(' ').value(1);
            const auto route = routes_.find(path);
            Answer answer = route == routes_.end() ? Answer {"HTTP/1.0 404 Not Found", "no"} : route->second(request);
            if (answer.silent) {
                while (!stop_ && socket->state() == QAbstractSocket::ConnectedState)
                    socket->waitForReadyRead(50);
                continue;
            }
            // Content-Length and Connection are appended here, which is why head must end without
            // a line break.
            socket->write(answer.head + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
                          + "\r\nConnection: close\r\n\r\n" + answer.body);
            // Waits for the reply to leave before disconnecting, so the client receives the whole
            // body.
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(2000)) {
            }
            socket->disconnectFromHost();
        }
    }

    std::map<QByteArray, std::function<Answer(const QByteArray&)>> routes_;
    std::thread thread_;
    quint16 port_ = 0;
    // Both counters are atomic because the test's thread reads them while the serving thread
    // writes them.
    std::atomic<bool> stop_ {false};
    std::atomic<int> requests_ {0};
};

} // namespace ombrix::test
