// Parsing of automation lines.
#include "air/remote/AutomationLine.h"

#include "medialib/layers/ProgramLayers.h"
#include "platform/system/TrimBlanks.h"

#include <QRegularExpression>

namespace {

// Two backslash characters, which end every command of a command run; ParseAutomationLine cuts the
// line after each pair it finds.
const QString CommandEnd = QStringLiteral("\\\\");

// Text up to (not including) the next backslash from position from; from moves past it, or
// to the end when there is none.
QString field(const QString& command, qsizetype& from)
{
    // With no further backslash, end is -1, so mid takes the rest of the text and from is set to
    // the size.
    const qsizetype end = command.indexOf(u'\\', from);
    const QString text = command.mid(from, end < 0 ? -1 : end - from);
    from = end < 0 ? command.size() : end + 1;
    return text;
}

// "LOGO0004 ON" reads characters 4..7 as the number 4 and the verb from character 9.
// FromNumbers(0, 4, false) then gives Take(4 + FirstGpi), which is GPI 5. A number that does not
// parse becomes -1, so only OFF and EXECUTE still work with it.
std::optional<AutomationStep> logoStep(const QString& line, QString* refused)
{
    bool ok = false;
    const int n = line.mid(4, 4).toInt(&ok);
    const int number = ok ? n : -1;
    const QString verb = line.mid(9);
    AutomationStep step;
    if (verb == QLatin1String("OFF")) {
        step.Command = PanelCommand::Of(PanelCommand::Kind::AllOff);
        return step;
    }
    if (verb == QLatin1String("EXECUTE")) {
        step.Command = PanelCommand::Of(PanelCommand::Kind::Execute);
        return step;
    }
    // Any other verb gives no step and no reason in Refused.
    if (verb != QLatin1String("ON") && verb != QLatin1String("LOAD"))
        return std::nullopt;
    // Numbers outside 0..31 name no GPI; they are refused whole, never cut to a byte.
    const auto command
        = number < 0 ? std::nullopt : PanelCommand::FromNumbers(0, quint32(number), verb == QLatin1String("LOAD"));
    if (!command) {
        if (refused)
            *refused = QStringLiteral("automation: no GPI number in \"%1\"").arg(line.left(80));
        return std::nullopt;
    }
    step.Command = *command;
    return step;
}

// Command still ends with its two backslashes, so the last field read by field() stops at the
// first of them.
std::optional<AutomationStep> commandStep(const QString& command)
{
    AutomationStep step;
    qsizetype at = 0;
    if (command.startsWith(QLatin1String("M\\"))) {
        at = 2;
        // "M\D:/Pages/News\\" gives "D:/Pages/News", stored as "D:\Pages\News\".
        QString folder = field(command, at);
        folder.replace(u'/', u'\\');
        step.kind = AutomationStep::Kind::SetFolder;
        step.Text = folder + u'\\';
        return step;
    }
    if (command.startsWith(QLatin1String("W\\"))) {
        at = 2;
        field(command, at); // a field the sender fills and nothing reads
        step.kind = AutomationStep::Kind::WriteFields;
        // "W\x\page\n\v\\": after "x" and "page", at is 9. The pair ("n", "v") leaves at on the
        // final backslash, where one character remains, so the loop stops.
        step.Text = field(command, at);
        // A pair needs a name, its backslash and at least one more character.
        while (command.size() - at >= 2 && command.indexOf(u'\\', at) >= 0) {
            const QString name = field(command, at);
            QString value = field(command, at);
            value.replace(u'/', u'\\');
            step.Fields.append({ name, value });
        }
        return step;
    }
    if (command.startsWith(QLatin1String("T\\7\\"))) {
        at = 4;
        step.kind = AutomationStep::Kind::TakePage;
        step.Text = field(command, at);
        // For "T\7\headline\B\\", field() leaves at on 'B', the layer letter. When nothing follows
        // the name, the layer is -1.
        step.Layer = at < command.size() ? ProgramLayers::fromLetter(command[at].unicode()) : -1;
        return step;
    }
    if (command.startsWith(QLatin1String("T\\14\\"))) {
        at = 5;
        step.kind = AutomationStep::Kind::ClearLayer;
        // For "T\14\B\\", character 5 is the layer letter.
        step.Layer = at < command.size() ? ProgramLayers::fromLetter(command[at].unicode()) : -1;
        return step;
    }
    // Commands of any other form give no step; the rest of the line is still read.
    return std::nullopt;
}

} // namespace

std::vector<AutomationStep> ParseAutomationLine(const QString& Text, QString* Refused)
{
    std::vector<AutomationStep> steps;
    QString line = ombrix::trimBlanks(Text);
    // A blank line or a lone "*" asks for nothing.
    if (line.isEmpty() || line == QLatin1String("*"))
        return steps;
    if (line.startsWith(QLatin1String("LOGO"))) {
        if (auto step = logoStep(line, Refused))
            steps.push_back(*step);
        return steps;
    }
    qsizetype end;
    // Each pass removes one command, with its two backslashes, from the front of line. Text after
    // the last pair is never parsed.
    while ((end = line.indexOf(CommandEnd)) >= 0) {
        const QString command = line.left(end + CommandEnd.size());
        line.remove(0, end + CommandEnd.size());
        if (auto step = commandStep(command))
            steps.push_back(*step);
    }
    return steps;
}

bool IsSafePageName(const QString& Name)
{
    if (Name.isEmpty() || Name.contains(QChar(0)) || Name.contains(u':') || Name.startsWith(u'/')
        || Name.startsWith(u'\\'))
        return false;
    // Windows drops trailing dots and spaces, so ". ." style components are parents there too.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& part : Name.split(separators)) {
        // Spaces are removed before counting, so ". ." counts as ".." and is refused. A lone "."
        // (size 1) passes.
        const QString stripped = QString(part).remove(u' ');
        if (stripped.size() >= 2 && stripped.count(u'.') == stripped.size())
            return false;
    }
    return true;
}

int AutomationStepMs(const AutomationStep& Step)
{
    // Every Kind is listed, so the compiler can warn when one is added without a case. The three
    // that pause nothing share the fallback below.
    switch (Step.kind) {
    case AutomationStep::Kind::TakePage:
        return AutomationTakePauseMs;
    case AutomationStep::Kind::ClearLayer:
        return AutomationReleasePauseMs;
    case AutomationStep::Kind::Panel:
    case AutomationStep::Kind::SetFolder:
    case AutomationStep::Kind::WriteFields:
        break;
    }
    return AutomationOtherCommandMs;
}
