// Feeds arbitrary bytes to the play list reader: no crash, rows and cells within their caps, and
// the rows read are written back to bytes that read as the same rows (a list does not change
// when it is saved).
#include "air/sequencer/SequencerFile.h"

#include "support/TestEnvironment.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ombrix::test::enterTestWorld();   // the code page from a private settings folder
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const SequencerRows rows = SequencerFile::Parse(bytes);
    if (int(rows.size()) > SequencerFile::MaxRows)
        std::abort();
    for (const SequencerRow& row : rows)
        for (const QString* cell : {&row.RunTime, &row.FileName, &row.Effect, &row.Parameter})
            if (cell->size() > SequencerFile::MaxCellChars)
                std::abort();
    const QByteArray written = SequencerFile::Write(rows);
    if (SequencerFile::Parse(written) != rows)
        std::abort();
    return 0;
}
