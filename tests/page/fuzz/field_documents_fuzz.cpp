// Feeds arbitrary bytes to the readers of field documents: XML with an element path, and the
// same bytes as an office archive (zip members, spreadsheet content). No crash, no unbounded
// recursion, no hang.
#include "page/fields/FieldSources.h"
#include "page/io/SourceFiles.h"
#include "page/io/ZipEntry.h"

#include <QDomDocument>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QDomDocument document;
    if (FieldSources::ParseXmlBounded(bytes, document, true)) {
        FieldSources::XmlPathValues(document.documentElement(), QStringLiteral("channel->item[0]->title"));
        FieldSources::XmlPathValues(document.documentElement(), QStringLiteral("a[2]->b"));
    }
    QByteArray member;
    for (const char* name : {"content.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"})
        ombrix::ReadZipEntry(bytes, QString::fromLatin1(name), member);
    return 0;
}
