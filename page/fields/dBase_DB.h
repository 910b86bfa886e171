// Read-only reader of .DBF tables (dBase III layout) as data fields use them: open, position on a
// record, take a character or numeric column as text.
//
// Every length in the file is checked against what was actually read, so a cut or corrupt table
// gives defaults or empty values, never a read outside the buffers.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

class dBase_DB {
public:
    enum Status : int { StatusOk = 0, StatusOpenFailed = 1, StatusOutOfRange = 100 };
    // Positions GoTo understands besides a record number.
    static constexpr int GoLast = -4;
    static constexpr int GoFirst = -3;
    static constexpr int GoPrevious = -2;
    static constexpr int GoNext = -1;

    struct FieldDescriptor {
        QByteArray Name;          // up to the first NUL
        char Type = 0;
        std::uint32_t Offset = 0; // in the record; the deletion flag is byte 0
        std::uint8_t Length = 0;
        std::uint8_t Decimals = 0;
    };

    // The extension of fileName is replaced by ".DBF". The table is always opened shared and read
    // only; openMode is kept for callers that pass one. encoding "WIN" means the bytes are already
    // in the ANSI code page.
    explicit dBase_DB(const QString& fileName, int openMode = 0, const QByteArray& encoding = "WIN");
    ~dBase_DB();
    dBase_DB(const dBase_DB&) = delete;
    dBase_DB& operator=(const dBase_DB&) = delete;

    // A record number 1..RecordCount or one of the Go* positions. Outside the table the position is
    // unusable (status 100) and the record buffer keeps what it had.
    void GoTo(int record);
    // The column's text from the current record buffer, or defaultValue when no character or
    // numeric column has that name (compared upper-cased). Numbers lose their decimals.
    QString GetFieldValue(const QString& name, const QString& defaultValue, bool raw) const;

    const QString& FileName() const { return fileName_; }
    bool Opened() const { return opened_; }
    bool Usable() const { return usable_; }
    int StatusCode() const { return status_; }
    std::uint32_t RecordCount() const { return recordCount_; }
    std::uint16_t HeaderLength() const { return headerLength_; }
    std::uint16_t RecordLength() const { return recordLength_; }
    int CurrentRecord() const { return current_; }
    bool Deleted() const { return deleted_; }
    bool AtLast() const { return atLast_; }
    const std::vector<FieldDescriptor>& Fields() const { return fields_; }
    const QByteArray& Header() const { return header_; }

private:
    QString fileName_;
    int openMode_ = 0;
    QFile file_;
    QByteArray header_;
    bool opened_ = false;
    bool tableOk_ = false;      // opened with a known version
    std::uint32_t recordCount_ = 0;
    std::uint16_t headerLength_ = 0;
    std::uint16_t recordLength_ = 0;
    std::vector<FieldDescriptor> fields_;
    int current_ = 0;
    QByteArray record_;
    bool deleted_ = false;
    int status_ = StatusOk;
    bool usable_ = false;
    bool atLast_ = false;
    QByteArray encoding_;
};
