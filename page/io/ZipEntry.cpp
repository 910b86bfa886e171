/*
 * Finds one named member of a zip archive held in memory and returns its bytes. ReadZipEntry
 * locates the end record and walks the central directory by the count and offset it gives. On a
 * name match it reads the local header to find where the data starts. Stored data is copied, and
 * deflated data goes through inflateRaw. Every offset taken from the archive is checked against
 * its size before bytes there are read.
 */
#include "page/io/ZipEntry.h"

#include <zlib.h>

namespace ombrix {

namespace {

quint32 u16(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8);
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    return u16(b, at) | (u16(b, at + 2) << 16);
}

// Negative window bits select raw deflate without a zlib header. A single Z_FINISH call into a
// buffer of the declared size succeeds only when the stream ends at exactly that size.
bool inflateRaw(const char* data, qsizetype size, qsizetype expected, QByteArray& out)
{
    if (expected < 0 || expected > MaxZipEntryBytes)
        return false;
    out.resize(expected);
    z_stream z {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(expected);
    const int result = inflate(&z, Z_FINISH);
    const bool ok = result == Z_STREAM_END && z.total_out == uLong(expected);
    inflateEnd(&z);
    return ok;
}

} // namespace

bool ReadZipEntry(const QByteArray& archive, const QString& name, QByteArray& contents)
{
    // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
    const qsizetype size = archive.size();
    qsizetype end = -1;
    // Scans backward from the last place a 22-byte record fits: for a 100-byte archive, from 78
    // down to 0.
    for (qsizetype at = size - 22; at >= 0 && at >= size - 22 - 65535; --at) {
        if (u32(archive, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return false;
    const quint32 entries = u16(archive, end + 10);
    qsizetype at = u32(archive, end + 16);
    const QByteArray wanted = name.toUtf8();
    for (quint32 i = 0; i < entries; ++i) {
        if (at < 0 || at + 46 > size || u32(archive, at) != 0x02014b50)
            return false;
        const quint32 method = u16(archive, at + 10);
        const qsizetype packed = u32(archive, at + 20);
        const qsizetype unpacked = u32(archive, at + 24);
        const qsizetype nameLength = u16(archive, at + 28);
        const qsizetype extraLength = u16(archive, at + 30);
        const qsizetype commentLength = u16(archive, at + 32);
        const qsizetype local = u32(archive, at + 42);
        if (at + 46 + nameLength > size)
            return false;
        if (archive.mid(at + 46, nameLength) == wanted) {
            if (local + 30 > size || u32(archive, local) != 0x04034b50)
                return false;
            // The local header's own name and extra lengths are used here, because they may differ
            // from the central record's.
            const qsizetype data = local + 30 + u16(archive, local + 26) + u16(archive, local + 28);
            if (data > size || packed > size - data)
                return false;
            if (method == 0) {
                if (packed != unpacked || unpacked > MaxZipEntryBytes)
                    return false;
                contents = archive.mid(data, packed);
                return true;
            }
            return method == 8 && inflateRaw(archive.constData() + data, packed, unpacked, contents);
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    return false;
}

} // namespace ombrix
