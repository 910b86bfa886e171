// Feeds arbitrary bytes to the reader of set-up XML files (stores carried between machines): no
// crash, no unbounded nesting, and a file it loads holds no more stores or panels than allowed.
#include "air/remote/SetupXml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const SetupXml::LoadResult result = SetupXml::Read(bytes);
    if (!result.ok())
        return 0;
    if (int(result.Sheets.size()) > SetupXml::MaxSheets)
        std::abort();
    for (const SetupXml::Sheet& sheet : result.Sheets) {
        if (sheet.Titles.size() > SetupXml::PanelsPerSheet)
            std::abort();
        for (const QDomElement& title : sheet.Titles)
            SetupXml::IndexOf(title);
    }
    return 0;
}
