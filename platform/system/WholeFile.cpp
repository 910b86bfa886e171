#include "platform/system/WholeFile.h"

#include <QSaveFile>

#include <cerrno>

#include <unistd.h>

namespace ombrix {

QString writeFileWhole(const QString& FileName, const QByteArray& Bytes)
{
    // Unbuffered, so every write goes to the file at once and a short one shows in its count.
    // Buffered, the bytes would wait for a flush inside commit(), whose failure Qt 6.4's QSaveFile
    // does not report: an empty file would be renamed over the old one.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    qint64 written = 0;
    while (written < Bytes.size()) {
        // A short write is retried once more: the disk's own error comes with the next one.
        const qint64 count = file.write(Bytes.constData() + written, Bytes.size() - written);
        if (count <= 0) {
            const QString error = file.errorString();
            file.cancelWriting();
            return error.isEmpty() ? QStringLiteral("the disk took no more bytes") : error;
        }
        written += count;
    }
    // A disk that reserves space late reports it here; commit() syncs too but ignores the result.
    if (::fsync(file.handle()) != 0) {
        const QString error = qt_error_string(errno);
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace ombrix
