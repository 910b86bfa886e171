// The editor's command line. The playout program starts the editor with "EDIT" or "EDITHD" and,
// from a panel, a page file whose blanks it passes as "#"; "/C" takes the page on air at the first
// activation; "UNTITLED" asks for an empty page. Only the first two arguments count.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct EditorCommandLine {
    QString Argument1;     // "#" already turned into blanks
    QString Argument2;
    bool CutAtStart = false;
    bool Untitled = false;
};

// Arguments without the program name.
EditorCommandLine ParseEditorCommandLine(const QStringList& Arguments);

// The page file to open at start, by the first rule that applies: argument 1 when it names an
// existing file, argument 2 likewise, nothing for "UNTITLED", the stored TitleFile when "load at
// start-up" is on, else nothing. FileExists is injectable so the rules test without files.
QString ChooseStartPage(const EditorCommandLine& CommandLine, bool LoadAtStartup,
                        const std::optional<QString>& TitleFile,
                        const std::function<bool(const QString&)>& FileExists);
// The same with the file system's answer: a regular file only, so a folder is never "opened".
QString ChooseStartPage(const EditorCommandLine& CommandLine, bool LoadAtStartup,
                        const std::optional<QString>& TitleFile);
