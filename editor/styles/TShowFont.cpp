/*
 * Shows a font's range of characters in a read-only edit box. The constructor builds the window
 * once. ShowFont then sets the edit's font from the given TFont and fills it with the code-page
 * text from CodePageCharacters.
 */
#include "editor/styles/TShowFont.h"

#include "medialib/text/TFont.h"
#include "platform/system/AnsiText.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TShowFont::TShowFont(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ShowFont"));
    setWindowTitle(QStringLiteral("Font"));
    auto* layout = new QVBoxLayout(this);
    // With zero margins the edit fills the whole window.
    layout->setContentsMargins(0, 0, 0, 0);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: black; color: white; }"));
    layout->addWidget(Memo);
    resize(640, 320);
}

QString TShowFont::CodePageCharacters()
{
    QByteArray bytes;
    // This gives 223 bytes, 33 through 255. Values above 127 wrap to negative char values but keep
    // the same byte.
    for (int c = 33; c <= 255; ++c)
        bytes += char(c);
    // The bytes are read as the system's ANSI code page, so the glyphs match what a letter of that
    // code would show.
    return ombrix::ansiToUnicode(bytes);
}

void TShowFont::ShowFont(const TFont& Font)
{
    Memo->setFont(Font.ToQFont());
    Memo->setPlainText(CodePageCharacters());
}
