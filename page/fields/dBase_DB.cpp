#include "page/fields/dBase_DB.h"

#include "page/io/SourceFiles.h"
#include "platform/system/AnsiText.h"
#include "platform/system/TrimBlanks.h"
#include "platform/system/WindowsPath.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

std::uint16_t readU16(const QByteArray& b, int at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t readU32(const QByteArray& b, int at)
{
    return static_cast<std::uint32_t>(readU16(b, at)) | (static_cast<std::uint32_t>(readU16(b, at + 2)) << 16);
}

QString withDbfExtension(const QString& fileName)
{
    // Only the last path component's extension counts; both separators occur in stored names.
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? fileName.left(dot) : fileName;
    return stem + QStringLiteral(".DBF");
}

// The ".DBF" name as it exists on disk: Windows wrote "x.DBF" for a table stored as "x.dbf".
QString existingName(const QString& local)
{
    const QFileInfo info(local);
    if (info.exists())
        return local;
    const QDir folder = info.dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    return local;
}

} // namespace

dBase_DB::dBase_DB(const QString& fileName, int openMode, const QByteArray& encoding)
    : fileName_(withDbfExtension(fileName)), openMode_(openMode), encoding_(encoding)
{
    file_.setFileName(existingName(ombrix::localPathFromStored(fileName_)));
    // Only a regular file is a table: a FIFO or device of that name would block or never end.
    // The table is read a record at a time, so its size needs no cap.
    const int fd = FieldSources::OpenRegularFile(file_.fileName());
    if (fd < 0 || !file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        status_ = StatusOpenFailed;
        return;
    }
    opened_ = true;
    header_ = file_.read(32);
    if (header_.size() < 32)
        return;
    const auto version = static_cast<unsigned char>(header_[0]);
    if (version != 0x03 && version != 0x30 && version != 0x83)
        return;
    recordCount_ = readU32(header_, 4);
    headerLength_ = readU16(header_, 8);
    recordLength_ = readU16(header_, 10);

    const int descriptorBytes = headerLength_ > 33 ? headerLength_ - 33 : 0;
    const QByteArray descriptors = file_.read(descriptorBytes);
    // A cut header yields the descriptors that were read whole.
    const int count = static_cast<int>(descriptors.size() / 32);
    std::uint32_t offset = 1;
    for (int i = 0; i < count; ++i) {
        const char* d = descriptors.constData() + i * 32;
        if (static_cast<unsigned char>(d[0]) == 0x0D)
            break;
        FieldDescriptor field;
        field.Name = QByteArray(d, static_cast<int>(qstrnlen(d, 11)));
        field.Type = d[11];
        field.Offset = offset;
        field.Length = static_cast<std::uint8_t>(d[16]);
        field.Decimals = static_cast<std::uint8_t>(d[17]);
        offset += field.Length;
        fields_.push_back(field);
    }
    record_ = QByteArray(recordLength_, ' ');
    tableOk_ = true;
    usable_ = true;
}

dBase_DB::~dBase_DB() = default;

void dBase_DB::GoTo(int record)
{
    if (!tableOk_)
        return;   // never opened or not a table of a known version: nothing to position on
    std::int64_t n = record;
    switch (record) {
    case GoLast: n = recordCount_; break;
    case GoFirst: n = 1; break;
    case GoPrevious: n = current_ > 1 ? current_ - 1 : current_; break;
    case GoNext: n = std::min<std::int64_t>(std::int64_t(current_) + 1, recordCount_); break;
    default: break;
    }
    if (n < 1 || n > recordCount_) {
        usable_ = false;
        status_ = StatusOutOfRange;
        return;
    }
    const std::int64_t position = std::int64_t(headerLength_) + (n - 1) * std::int64_t(recordLength_);
    QByteArray bytes;
    // A record count from a damaged header can put the record past anything a file system
    // holds: such a record is outside the table without a seek (which would warn each time).
    if (position + recordLength_ <= file_.size() && file_.seek(position))
        bytes = file_.read(recordLength_);
    // A record cut off by the end of the file counts as outside the table.
    if (bytes.size() != recordLength_) {
        usable_ = false;
        status_ = StatusOutOfRange;
        return;
    }
    record_ = bytes;
    current_ = static_cast<int>(n);
    deleted_ = !record_.isEmpty() && record_[0] != ' ';
    atLast_ = n == recordCount_;
    usable_ = true;
    status_ = StatusOk;
}

QString dBase_DB::GetFieldValue(const QString& name, const QString& defaultValue, bool raw) const
{
    const QByteArray wanted = name.toUpper().toLatin1();
    for (const FieldDescriptor& field : fields_) {
        if (field.Name != wanted || (field.Type != 'C' && field.Type != 'N'))
            continue;
        int length = field.Length;
        if (field.Decimals != 0)
            length -= field.Decimals + 1;
        // Descriptors may describe more than the record holds: take what is there.
        const qsizetype available = std::max<qsizetype>(0, record_.size() - qsizetype(field.Offset));
        length = static_cast<int>(std::clamp<qsizetype>(length, 0, available));
        QByteArray bytes = record_.mid(field.Offset, length);
        while (!bytes.isEmpty() && bytes.back() == '\0')
            bytes.chop(1);
        if (!raw) // the table's writers pad with blanks and control characters at both ends
            bytes = ombrix::trimBlankBytes(bytes);
        QString value;
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE
            && bytes.back() == '#') {
            if (bytes.size() >= 3) {
                const qsizetype units = bytes.size() / 2 - 1;
                value.resize(units);
                for (qsizetype i = 0; i < units; ++i)
                    value[i] = QChar(readU16(bytes, static_cast<int>(2 + i * 2)));
            }
        } else {
            value = ombrix::ansiToUnicode(bytes);
        }
        return raw ? value : ombrix::trimBlanks(value);
    }
    return defaultValue;
}
