// Feeds arbitrary bytes to the page reader, both as a page file image and as a page or selection
// stream: it must never crash, read out of bounds or grow memory beyond what the input holds.
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {

// Every object and letter costs at least its record in the input.
void checkBounded(const TTitle& page, std::size_t size)
{
    if (page.ObjectCount() > int(size) / 37 + 1 || page.LetterCount() > int(size) / 35 + 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // One page for the whole run (building a page is costly); a failed load leaves it as it was,
    // so the bound is checked only after a load that succeeded.
    static TTitle* page = new TTitle;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray payload;
    if (PageFile::Payload(bytes, payload) && page->LoadFromStream(payload))
        checkBounded(*page, size);
    if (page->LoadFromStream(bytes))
        checkBounded(*page, size);
    QRect selection;
    if (page->LoadFromStream(bytes, &selection))
        checkBounded(*page, size);
    QByteArray out;
    page->SaveToStream(out);
    return 0;
}
