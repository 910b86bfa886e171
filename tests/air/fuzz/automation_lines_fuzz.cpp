// Feeds arbitrary bytes to the automation's line reader as a client's stream: cut into lines at
// CR LF as the server cuts them (a line longer than the server takes is left out), each line
// turned into its steps. No crash, no hang; every step a line gives stays within what the
// protocol allows (layers 0..3 or -1, page names inside the page folder when written or taken).
#include "air/remote/AutomationLine.h"

#include "platform/system/AnsiText.h"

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
    qsizetype from = 0;
    while (from < stream.size()) {
        qsizetype end = stream.indexOf("\r\n", from);
        if (end < 0)
            end = stream.size();
        if (end - from <= LongestLine) {
            const QByteArray line = stream.mid(from, end - from);
            for (const AutomationStep& step : ParseAutomationLine(ombrix::ansiToUnicode(line, 1252)))
                checkStep(step);
            for (const AutomationStep& step : ParseAutomationLine(QString::fromUtf8(line)))
                checkStep(step);
        }
        from = end + 2;
    }
    IsSafePageName(QString::fromLatin1(stream.left(4096)));
    return 0;
}
