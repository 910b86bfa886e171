// Feeds arbitrary bytes to the dBase table reader as a ".DBF" file: every record visited in both
// directions and every column read. No crash, no read past the file's bytes or the record
// buffer, no hang on a header that claims more than the file holds.
#include "page/fields/dBase_DB.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TABLE.DBF"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    dBase_DB table(path);
    if (!table.Opened())
        return 0;
    const auto& fields = table.Fields();
    const auto readAll = [&] {
        for (const dBase_DB::FieldDescriptor& field : fields) {
            const QString name = QString::fromLatin1(field.Name);
            table.GetFieldValue(name, QStringLiteral("-"), false);
            table.GetFieldValue(name, QStringLiteral("-"), true);
        }
    };
    table.GoTo(dBase_DB::GoFirst);
    // A few records each way reach every reading path; the header may claim millions.
    for (int i = 0; i < 64 && table.Usable(); ++i) {
        readAll();
        table.GoTo(dBase_DB::GoNext);
    }
    table.GoTo(dBase_DB::GoLast);
    for (int i = 0; i < 8 && table.Usable(); ++i) {
        readAll();
        table.GoTo(dBase_DB::GoPrevious);
    }
    for (int record : {0, 1, 2, 1000000, -7})
        table.GoTo(record);
    readAll();
    return 0;
}
