// A zip archive with one stored (uncompressed) member, for tests of the readers of zip-based
// documents (".docx", ".xlsx", ".ods").
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>

namespace ombrix::test {

namespace zipdetail {

inline quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

inline void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace zipdetail

inline QByteArray storedZip(const QByteArray& name, const QByteArray& data)
{
    using namespace zipdetail;
    const quint32 crc = crc32(data);
    // The fields the local header and the central directory entry share, from "needed version".
    auto shared = [&](QByteArray& out) {
        for (quint16 v : {20, 0, 0, 0, 0})   // version, flags, method (stored), time, date
            put16(out, v);
        put32(out, crc);
        put32(out, quint32(data.size()));
        put32(out, quint32(data.size()));
        put16(out, quint16(name.size()));
        put16(out, 0);                        // extra field length
    };
    QByteArray zip;
    put32(zip, 0x04034b50);
    shared(zip);
    zip += name;
    zip += data;
    const quint32 central = quint32(zip.size());
    put32(zip, 0x02014b50);
    put16(zip, 20);                           // version made by
    shared(zip);
    for (quint16 v : {0, 0, 0})               // comment length, disk, internal attributes
        put16(zip, v);
    put32(zip, 0);                            // external attributes
    put32(zip, 0);                            // offset of the local header
    zip += name;
    const quint32 centralSize = quint32(zip.size()) - central;
    put32(zip, 0x06054b50);
    for (quint16 v : {0, 0, 1, 1})
        put16(zip, v);
    put32(zip, centralSize);
    put32(zip, central);
    put16(zip, 0);
    return zip;
}

} // namespace ombrix::test
