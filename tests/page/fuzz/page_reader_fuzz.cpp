// Feeds arbitrary bytes to the page reader, both as a page file image and as a page or selection
// stream: it must never crash, read out of bounds or grow memory beyond what the input holds.
#include "page/TFailas.h"
#include "page/TTitle.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static TTitle* page = new TTitle;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray payload;
    if (PageFile::Payload(bytes, payload))
        page->LoadFromStream(payload);
    page->LoadFromStream(bytes);
    QRect selection;
    page->LoadFromStream(bytes, &selection);
    // Every object and letter costs at least its record in the input.
    if (page->ObjectCount() > int(size) / 37 + 1 || page->LetterCount() > int(size) / 35 + 1)
        std::abort();
    QByteArray out;
    page->SaveToStream(out);
    return 0;
}
