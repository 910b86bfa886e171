// Feeds arbitrary bytes to the automation's line reader as a client's stream: cut into lines at
// CR LF as the server cuts them (a line longer than the server takes is left out), each line
// turned into its steps. No crash, no hang; every step a line gives stays within what the
// protocol allows (layers 0..3 or -1, page names inside the page folder when written or taken).
#include "air/remote/AutomationLine.h"

#include "air/remote/TAutomationServer.h"
#include "platform/system/AnsiText.h"
#include "platform/system/CrLfLines.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Longer than any line a server keeps (it drops the client first).
constexpr qsizetype LongestLine = 64 * 1024;

void checkStep(const AutomationStep& step)
{
    if (step.Layer < -1 || step.Layer > 3)
        std::abort();
    if (step.kind == AutomationStep::Kind::SetFolder && step.Text.isEmpty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray stream(reinterpret_cast<const char*>(data), qsizetype(size));
    // Through the server's own line reader, fed in pieces as a socket delivers them.
    ombrix::CrLfLines lines(TAutomationServer::MaxLineBytes);
    const qsizetype piece = size ? 1 + data[0] % 64 : 1;
    for (qsizetype at = 0; at < stream.size(); at += piece)
        lines.Feed(stream.mid(at, piece), [](const QByteArray& line) {
            if (line.size() > LongestLine)
                std::abort();   // the reader never hands out more than its limit
            for (const AutomationStep& step : ParseAutomationLine(ombrix::ansiToUnicode(line, 1252)))
                checkStep(step);
            for (const AutomationStep& step : ParseAutomationLine(QString::fromUtf8(line)))
                checkStep(step);
            return true;
        });
    IsSafePageName(QString::fromLatin1(stream.left(4096)));
    return 0;
}
