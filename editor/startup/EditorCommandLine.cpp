/*
 * Turns the editor's first two arguments into flags and file names with "#" turned back into
 * blanks, then picks the start page by testing those names with a file-existence predicate before
 * falling back to the stored title file.
 */
#include "editor/startup/EditorCommandLine.h"

#include <QFileInfo>

EditorCommandLine ParseEditorCommandLine(const QStringList& Arguments)
{
    EditorCommandLine result;
    const QString first = Arguments.value(0);
    const QString second = Arguments.value(1);
    // Flags are found in either position and in any case: "edit /c" sets CutAtStart.
    for (const QString& word : {first, second}) {
        if (word.compare(QLatin1String("/C"), Qt::CaseInsensitive) == 0)
            result.CutAtStart = true;
        if (word.compare(QLatin1String("UNTITLED"), Qt::CaseInsensitive) == 0)
            result.Untitled = true;
    }
    // "My#Page.pgw" becomes "My Page.pgw"; flag words pass through unchanged.
    result.Argument1 = QString(first).replace(QLatin1Char('#'), QLatin1Char(' '));
    result.Argument2 = QString(second).replace(QLatin1Char('#'), QLatin1Char(' '));
    return result;
}

QString ChooseStartPage(const EditorCommandLine& CommandLine, bool LoadAtStartup,
                        const std::optional<QString>& TitleFile,
                        const std::function<bool(const QString&)>& FileExists)
{
    // "EDIT", "EDITHD" and "/C" are words, not file names: they only pass when no such file
    // exists, which the existence test already gives.
    for (const QString& argument : {CommandLine.Argument1, CommandLine.Argument2}) {
        // Argument 1 wins over argument 2 when both name existing files.
        if (!argument.isEmpty() && FileExists(argument))
            return argument;
    }
    // Tested after the arguments, so an existing file argument still opens with "UNTITLED"
    // present.
    if (CommandLine.Untitled)
        return {};
    if (LoadAtStartup && TitleFile)
        return *TitleFile;
    return {};
}

QString ChooseStartPage(const EditorCommandLine& CommandLine, bool LoadAtStartup,
                        const std::optional<QString>& TitleFile)
{
    // isFile is false for folders and for missing paths.
    return ChooseStartPage(CommandLine, LoadAtStartup, TitleFile,
                           [](const QString& name) { return QFileInfo(name).isFile(); });
}
