// The news set-up (".news", document element "Setup" named "News Setup"): which data file feeds
// the news line, how its groups are found, which page fields show the group and the items, the
// divider, the fade length, the layer and the two page files.
//
// The set-up is a document in memory holding every element with its default; a file only
// overlays it. The document is the engine's live configuration and is never written back to disk.
// A ".news" file comes from anywhere: it is read as a regular file of bounded size through the
// bounded XML parser, and every number in it is range-checked before it is used.
#pragma once

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace NewsSetupLimits {
// A set-up is a few hundred bytes; anything far larger is not one.
inline constexpr qint64 MaxFileBytes = 1024 * 1024;
// Frames; a fade longer than ten seconds is not a fade an operator asks for.
inline constexpr int MaxMixingTime = 250;
// Rows of page-field changes one page may carry.
inline constexpr int MaxFieldRows = 256;
} // namespace NewsSetupLimits

// One property change of a page field, from a "Field" element of "FirstTitle" or "NewsTitle".
struct TNewsFieldRow {
    QString Field;
    QString Property;
    QString Value;
};

// What a set-up file gives the engine's controls besides the document: each is set only when the
// file holds its element. Paths are already made full against the set-up file's folder.
struct TNewsSetupEdits {
    std::optional<QString> DataFile;
    std::optional<QString> FirstFile;
    std::optional<QString> NewsFile;
    std::optional<QString> Divider;
    std::optional<int> Layer;               // a program layer
    std::vector<TNewsFieldRow> FirstRows;
    std::vector<TNewsFieldRow> NewsRows;
    // Why reading stopped early or a value was refused (the rest of the set-up still applies).
    QStringList Problems;
};

class TXMLSetup {
public:
    // The document with every default.
    TXMLSetup();

    // Overlays FileName onto the defaults; a missing or unreadable file leaves the defaults.
    // Relative names in the file are taken from the set-up file's folder; the process's working
    // folder is never changed.
    TNewsSetupEdits Load(const QString& FileName);

    // The text of the element at Path ("TitleSetup/NewsField"); empty when there is none.
    QString Value(const QString& Path) const;
    // Replaces the text of the element at Path (the engine writes its controls back).
    void SetValue(const QString& Path, const QString& Text);

    QString DataFileName() const { return Value(QStringLiteral("XMLSetup/FileName")); }
    QString GroupNode() const { return Value(QStringLiteral("XMLSetup/GroupNode")); }
    QString TitleNode() const { return Value(QStringLiteral("XMLSetup/TitleNode")); }
    QString ShowNode() const { return Value(QStringLiteral("XMLSetup/ShowNode")); }
    QString MessageNode() const { return Value(QStringLiteral("XMLSetup/MessageNode")); }
    QString GroupField() const { return Value(QStringLiteral("TitleSetup/GroupField")); }
    QString NewsField() const { return Value(QStringLiteral("TitleSetup/NewsField")); }
    QString NewsDivider() const { return Value(QStringLiteral("TitleSetup/NewsDivider")); }
    // Range-checked when read; the default when the document holds anything else.
    int MixingTime() const;
    int Layer() const;

    const QDomDocument& Document() const { return doc_; }

private:
    QDomElement element(const QString& Path) const;

    QDomDocument doc_;
};

// A node that is an element, text or CDATA node without children, or has exactly one child that
// is a text or CDATA node.
bool IsTextElement(const QDomNode& Node);
// The value of such a node (the empty text for an empty element).
QString TextElementValue(const QDomNode& Node);
// A whole decimal number within [Low, High]; nothing for anything else (blanks, signs of overflow,
// fractions, hex).
std::optional<int> ParseBoundedInt(const QString& Text, int Low, int High);
