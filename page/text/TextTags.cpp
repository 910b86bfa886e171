// Inline text tags: the table, its loading, and recognising tags in streams and strings.
#include "page/text/TextTags.h"

#include "medialib/text/TNewFontDialog.h"
#include "medialib/settings/TTntMemIniFile.h"
#include "medialib/settings/WideStrings.h"
#include "platform/system/AnsiText.h"
#include "platform/system/Registry.h"
#include "platform/system/TrimBlanks.h"
#include "platform/system/WindowsPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QVarLengthArray>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

namespace {

// No file name is longer than this, so a "<" path scan stops here instead of running through
// a whole long text for every "<".
constexpr qsizetype MaxPathChars = 32767;

// Guards currentTable. CurrentTable, SetCurrentTable and ReloadTable all go through it, so a
// reader gets either the old table or the new one, never a half-replaced pointer.
std::mutex tableMutex;
// Stays empty until the first CurrentTable call made after the application object exists. It is
// handed out as a shared_ptr to const, so a caller's snapshot stays alive and unchanged when
// SetCurrentTable swaps in a new table.
std::shared_ptr<const TTextTagTable> currentTable;

// An empty ini name (no application object or no program name) or a missing file falls back to the
// built-in table. An existing file without a section "Text" gives an empty table, not the built-in
// one.
TTextTagTable loadProgramTable()
{
    const QString ini = TextTags::ProgramIniFileName();
    if (!ini.isEmpty() && FileExistsW(ini))
        return TextTags::LoadTable(ini);
    return TextTags::BuiltInTable();
}

// A null style makes this do nothing, so SkipTextCode and callers without a colour target can
// parse colours without applying them. Both face colours get the same four components.
void applyColour(TNewFontDialog* style, const std::uint8_t rgba[4])
{
    if (!style)
        return;
    style->ColorForegroundT().SetRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    style->ColorForegroundB().SetRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Index of the first code that matches at the start of text, or -1.
int codeAt(const TTextTagTable& table, QStringView text)
{
    // Table order decides: with ":-)" listed before ":)" the longer code wins. An empty code is
    // skipped so that it cannot match at every position.
    for (int k = 0; k < table.TextTagCodes.size(); ++k) {
        const QString& code = table.TextTagCodes.at(k);
        if (!code.isEmpty() && text.startsWith(code, Qt::CaseSensitive))
            return k;
    }
    return -1;
}

// Kinds of the table's values as one call meets them: a value's kind asks the file system, and
// a run of tags repeats the same few values.
class KindCache {
public:
    // One slot per code, with -1 meaning not yet asked. QVarLengthArray keeps up to 16 slots
    // without a heap allocation.
    explicit KindCache(const TTextTagTable& table) : table_(table), kinds_(table.TextTagCodes.size(), -1) {}
    TextTags::ValueKind operator()(int k)
    {
        // A code with no value (a values list shorter than the codes) is classed from an empty
        // string, which KindOf answers as Other.
        if (kinds_[k] < 0)
            kinds_[k] = qint8(TextTags::KindOf(k < table_.TextTagValues.size() ? table_.TextTagValues.at(k) : QString()));
        return TextTags::ValueKind(kinds_[k]);
    }

private:
    const TTextTagTable& table_;
    QVarLengthArray<qint8, 16> kinds_;
};

// The two lists are parallel but are not forced to the same length, so a code without a value
// reads as empty.
QString valueOf(const TTextTagTable& table, int k) { return k < table.TextTagValues.size() ? table.TextTagValues.at(k) : QString(); }

// Sizes the read-ahead of streamTag and its check for a code cut off at a block's end. An empty
// table gives 0, which makes streamTag skip its code loop.
qsizetype longestCode(const TTextTagTable& table)
{
    qsizetype n = 0;
    for (const QString& code : table.TextTagCodes)
        n = std::max(n, code.size());
    return n;
}

// The ASCII shortcut keeps one QChar per byte, which peekChars relies on to map character counts
// back to bytes.
QString decodeAnsi(const QByteArray& bytes)
{
    // Plain ASCII reads the same in every code page; only other bytes need the converter.
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char b) { return std::uint8_t(b) < 0x80; }))
        return QString::fromLatin1(bytes);
    return ombrix::ansiToUnicode(bytes);
}

// Each pair of bytes becomes one character, low byte first, so bytes 0x3C 0x00 give '<'. An odd
// trailing byte is dropped because chars rounds down.
QString decodeUtf16(const QByteArray& bytes)
{
    const qsizetype chars = bytes.size() / 2;
    QString text(chars, Qt::Uninitialized);
    for (qsizetype i = 0; i < chars; ++i)
        text[i] = QChar(char16_t(std::uint8_t(bytes[2 * i]) | (std::uint8_t(bytes[2 * i + 1]) << 8)));
    return text;
}

// Up to count characters at the device's position, without moving it.
QString peekChars(QIODevice& stream, int charSize, qsizetype count)
{
    // peek leaves the device where it is and returns fewer bytes near the end, so the text may be
    // shorter than count.
    const QByteArray bytes = stream.peek(count * charSize);
    if (charSize == 2)
        return decodeUtf16(bytes);
    QString text = decodeAnsi(bytes);
    // One character per byte means character i still matches byte i, so a count of used characters
    // converts back to a byte skip.
    if (text.size() == bytes.size())
        return text;
    // A code page that joins bytes: convert them one at a time so positions stay in step.
    text.clear();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text += ombrix::ansiToUnicode(bytes.mid(i, 1)).left(1);
    return text;
}

// Character index of the first ">" in bytes of charSize-byte characters, or -1. A ">" byte is
// never part of a two-byte character in the code pages in use, so raw bytes can be searched.
qsizetype closeIndex(const QByteArray& bytes, int charSize)
{
    // Steps by whole characters so that the bytes of different UTF-16 characters are never mixed;
    // for charSize 2 the high byte must be zero.
    for (qsizetype i = 0; i + charSize <= bytes.size(); i += charSize) {
        if (bytes[i] == '>' && (charSize == 1 || bytes[i + 1] == 0))
            return i / charSize;
    }
    return -1;
}

void skipChars(QIODevice& stream, int charSize, qsizetype count) { stream.skip(count * charSize); }

// Shared walk of ReadTextCode (skipping false) and SkipTextCode (skipping true).
bool streamTag(const TTextTagTable& table, QIODevice& stream, int charSize, QString& path, TNewFontDialog* style,
    bool skipping)
{
    // Cleared first, so every false answer leaves path empty.
    path.clear();
    // Any other character size, or a device that cannot be read, answers false before anything is
    // read.
    if ((charSize != 1 && charSize != 2) || !stream.isReadable())
        return false;
    const qsizetype longest = longestCode(table);
    // Colour tags in a row are consumed one after another; a loop, so a long run of them cannot
    // exhaust the stack. The run is read ahead in blocks and skipped once per block.
    const qsizetype block = std::max<qsizetype>(longest, 1) * 256;
    KindCache kindOf(table);
    while (longest > 0) {
        // Each pass peeks again from the device position, which the previous pass has advanced by
        // the characters it used.
        const QString head = peekChars(stream, charSize, block);
        qsizetype used = 0;
        int k = -1;
        // Codes are matched back to back inside the block. used counts the characters consumed so
        // far, and the device skips them in one call after this loop.
        while ((k = codeAt(table, QStringView(head).mid(used))) >= 0) {
            used += table.TextTagCodes.at(k).size();
            const QString value = valueOf(table, k);
            const TextTags::ValueKind kind = kindOf(k);
            // A picture ends the walk. Colours before it are already applied, and the skip covers
            // them together with the picture code.
            if (kind == TextTags::ValueKind::Picture) {
                skipChars(stream, charSize, used);
                path = value;
                return true;
            }
            // A do-nothing tag is consumed but stops the walk with false, so any tags after it
            // stay unread.
            if (kind == TextTags::ValueKind::Other) {
                skipChars(stream, charSize, used);
                return false;
            }
            std::uint8_t rgba[4];
            // SkipTextCode stops after exactly one colour that parses. A colour that does not
            // parse is passed over unapplied, and the walk goes on to what follows.
            const bool parsed = TextTags::ParseColour(value, rgba);
            if (parsed && skipping) {
                skipChars(stream, charSize, used);
                return true;
            }
            if (parsed)
                applyColour(style, rgba);
            // Near the end of a full block a code may be cut: read the next block from here.
            if (head.size() == block && head.size() - used < longest)
                break;
        }
        skipChars(stream, charSize, used);
        // k is still a match only when the inner loop broke at a block's tail. For example, with
        // block 768, longest 3 and used 766, the 766 characters are skipped and the next block is
        // peeked. With no match left, the codes are done.
        if (k < 0)
            break;
    }
    // Next comes the "<" form. The next character must be '<' (with a zero high byte in UTF-16);
    // otherwise the answer is false and the position stays just past any colours consumed.
    const QByteArray first = stream.peek(charSize);
    if (first.size() < charSize || first[0] != '<' || (charSize == 2 && first[1] != 0))
        return false;
    // "<" + path + ">", or to the end of the stream.
    qsizetype want = 256;
    QByteArray ahead;
    qsizetype close = -1;
    // The peek window grows 256, 1024, 4096, 16384, 65536 characters. It stops when a '>' turns
    // up, when the peek comes back short (end of stream), or when it passes MaxPathChars + 1.
    for (;;) {
        ahead = stream.peek(want * charSize);
        close = closeIndex(ahead, charSize);
        if (close >= 0 || ahead.size() < want * charSize || want > MaxPathChars + 1)
            break;
        want *= 4;
    }
    // Without a '>' the tag runs to the end of what was peeked.
    const qsizetype chars = close >= 0 ? close : ahead.size() / charSize;
    // Giving up here leaves the position at the '<'.
    if (chars > MaxPathChars + 1)
        return false;
    // Drops the leading '<' and, through chars - 1, the '>'. For example, "<a.tga>" gives close 6
    // and an inner text of the 5 characters "a.tga".
    const QByteArray inner = ahead.mid(charSize, (chars - 1) * charSize);
    const QString candidate = charSize == 2 ? decodeUtf16(inner) : decodeAnsi(inner);
    if (!TextTags::IsPictureFile(candidate))
        return false;
    // Steps over the closing '>' when there is one; an unterminated path consumes everything that
    // was peeked.
    skipChars(stream, charSize, close >= 0 ? close + 1 : chars);
    path = candidate;
    return true;
}

} // namespace

namespace TextTags {

// Used when no ini file is found and before the application object exists. ":-)" is added before
// ":)" so that the longer code is tried first.
TTextTagTable BuiltInTable()
{
    TTextTagTable t;
    auto add = [&t](const char* code, const char* value) {
        t.TextTagCodes.append(QString::fromLatin1(code));
        t.TextTagValues.append(QString::fromLatin1(value));
    };
    add("^R", "RGBA(220,0,0,255)");
    add("^G", "RGBA(0,220,0,255)");
    add("^B", "RGBA(0,0,220,255)");
    add("^W", "RGBA(220,220,220,255)");
    add(":-)", "C:\\Ombrix\\Picture\\S1.TGA");
    add(":)", "C:\\Ombrix\\Picture\\S1.TGA");
    add("<*>", "C:\\Ombrix\\Picture\\zv.tga");
    return t;
}

TTextTagTable LoadTable(const QString& iniFileName)
{
    TTextTagTable t;
    const TTntMemIniFile ini(iniFileName);
    // first and last receive the section's line range from FindSection; the loop below also stays
    // inside Lines().
    int first = -1;
    int last = -1;
    if (!ini.FindSection(QStringLiteral("Text"), first, last))
        return t;
    // Each line keeps its own value: keys are case-sensitive codes here, so two keys that differ
    // only in case must not share the first one's value as a case-blind key lookup would.
    for (int i = first; i <= last && i < ini.Lines().size(); ++i) {
        const QString& line = ini.Lines().at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // Empty and single-character keys are skipped, so every loaded code has at least two
        // characters.
        const QString code = line.left(eq).trimmed();
        if (code.size() < 2)
            continue;
        t.TextTagCodes.append(code);
        // Only leading blanks are trimmed from the value, and any further '=' in the line stays
        // part of it.
        t.TextTagValues.append(ombrix::trimLeadingBlanks(QStringView(line).mid(eq + 1)));
    }
    return t;
}

QString ProgramIniFileName()
{
    // Without the application object the program path is unknown. An empty answer here makes
    // loadProgramTable use the built-in table.
    if (!QCoreApplication::instance())
        return QString();
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (base.isEmpty())
        return QString();
    const QString name = base + QStringLiteral(".ini");
    const QString config = QDir(ombrix::registryRoot()).filePath(name);
    if (FileExistsW(config))
        return config;
    // Answered without checking that the file exists; loadProgramTable does that check.
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

std::shared_ptr<const TTextTagTable> CurrentTable()
{
    std::lock_guard lock(tableMutex);
    if (!currentTable) {
        // Before the application object exists the program's name is unknown: answer with the
        // built-in table and load the real one on a later call.
        if (!QCoreApplication::instance())
            return std::make_shared<const TTextTagTable>(BuiltInTable());
        // Loaded while the mutex is held, so two first callers never both read the file.
        currentTable = std::make_shared<const TTextTagTable>(loadProgramTable());
    }
    return currentTable;
}

void SetCurrentTable(TTextTagTable table)
{
    // The table is wrapped before the lock is taken, so the lock covers only the pointer swap.
    // Readers holding the old pointer keep that table until they drop it.
    auto next = std::make_shared<const TTextTagTable>(std::move(table));
    std::lock_guard lock(tableMutex);
    currentTable = std::move(next);
}

// Reads the file outside the mutex and then swaps the table in.
void ReloadTable() { SetCurrentTable(loadProgramTable()); }

ValueKind KindOf(const QString& value)
{
    // Order matters: a value naming an existing file is a picture even when its name contains
    // "RGBA".
    if (IsPictureFile(value))
        return ValueKind::Picture;
    if (value.contains(QLatin1String("RGBA"), Qt::CaseInsensitive))
        return ValueKind::Colour;
    return ValueKind::Other;
}

bool ParseColour(const QString& value, std::uint8_t rgba[4])
{
    const qsizetype open = value.indexOf(u'(');
    if (open < 0)
        return false;
    const qsizetype close = value.indexOf(u')', open + 1);
    if (close < 0)
        return false;
    // Only the text between the first '(' and the next ')' is split. For example, "RGBA(300, 0,0
    // ,255)" gives four parts, each trimmed, and 300 becomes 255.
    const QStringList parts = value.mid(open + 1, close - open - 1).split(u',');
    if (parts.size() != 4)
        return false;
    std::uint8_t out[4];
    for (int i = 0; i < 4; ++i) {
        const QString number = parts.at(i).trimmed();
        if (number.isEmpty())
            return false;
        qint64 v = 0;
        // Only the digits 0 to 9 are accepted, so a sign or an inner space fails the parse.
        for (const QChar c : number) {
            if (c.unicode() < '0' || c.unicode() > '9')
                return false;
            // Holding v at 256 while accumulating keeps a long run of digits from overflowing; the
            // min below then turns 256 into 255.
            v = std::min<qint64>(v * 10 + (c.unicode() - '0'), 256);
        }
        out[i] = std::uint8_t(std::min<qint64>(v, 255));
    }
    // rgba is written only after all four numbers parse, so a failure leaves it untouched.
    std::copy(out, out + 4, rgba);
    return true;
}

bool IsPictureFile(const QString& path)
{
    // The length cap bounds the work on long candidates, and a NUL would cut the name that stat
    // receives as a C string.
    if (path.isEmpty() || path.size() > MaxPathChars || path.contains(QChar(0)))
        return false;
    const QString local = ombrix::localPathFromStored(path);
    if (local.isEmpty())
        return false;
    struct stat info {};
    // stat follows symbolic links; S_ISREG rejects folders, devices and pipes.
    return ::stat(QFile::encodeName(local).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

qsizetype PathTagAt(QStringView text, QString& path)
{
    path.clear();
    if (!text.startsWith(u'<'))
        return 0;
    // The search window is '<' plus at most MaxPathChars characters plus '>'. For example,
    // "<a.tga>x" gives close 6 and a tag length of 7.
    const qsizetype close = text.left(MaxPathChars + 2).indexOf(u'>', 1);
    if (close < 0)
        return 0;
    const QString candidate = text.mid(1, close - 1).toString();
    if (!IsPictureFile(candidate))
        return 0;
    path = candidate;
    return close + 1;
}

} // namespace TextTags

bool ReadTextCode(const TTextTagTable& table, QIODevice& stream, int charSize, QString& path, TNewFontDialog* style)
{
    return streamTag(table, stream, charSize, path, style, false);
}

bool ReadTextCode(QIODevice& stream, int charSize, QString& path, TNewFontDialog* style)
{
    // Takes a snapshot of the current table that lasts for the whole call.
    return ReadTextCode(*TextTags::CurrentTable(), stream, charSize, path, style);
}

bool ReadTextCodeAnsi(QIODevice& stream, int charSize, QByteArray& path, TNewFontDialog* style)
{
    QString wide;
    const bool found = ReadTextCode(stream, charSize, wide, style);
    path = ombrix::unicodeToAnsi(wide);
    return found;
}

bool SkipTextCode(const TTextTagTable& table, QIODevice& stream, int charSize)
{
    QString path;
    return streamTag(table, stream, charSize, path, nullptr, true);
}

bool SkipTextCode(QIODevice& stream, int charSize) { return SkipTextCode(*TextTags::CurrentTable(), stream, charSize); }

bool ReadTextCodeString(const TTextTagTable& table, QStringView text, int& tagLength, QString& path,
    TNewFontDialog* colourTarget)
{
    path.clear();
    tagLength = 0;
    // Unlike the stream form, only one tag is handled: a colour that parses answers at once, so a
    // run of colours takes one call per tag.
    for (int k = 0; k < table.TextTagCodes.size(); ++k) {
        const QString& code = table.TextTagCodes.at(k);
        if (code.isEmpty() || !text.startsWith(code, Qt::CaseSensitive))
            continue;
        // tagLength is set before the kind is known, so a do-nothing tag answers false together
        // with its length.
        tagLength = int(code.size());
        const QString value = valueOf(table, k);
        switch (TextTags::KindOf(value)) {
        case TextTags::ValueKind::Picture:
            path = value;
            return true;
        case TextTags::ValueKind::Other:
            return false;
        case TextTags::ValueKind::Colour: {
            std::uint8_t rgba[4];
            if (TextTags::ParseColour(value, rgba)) {
                applyColour(colourTarget, rgba);
                return true;
            }
            break;   // a colour that does not parse: the next codes may still match
        }
        }
    }
    const qsizetype length = TextTags::PathTagAt(text, path);
    if (length > 0) {
        tagLength = int(length);
        return true;
    }
    return false;
}

bool ReadTextCodeString(QStringView text, int& tagLength, QString& path, TNewFontDialog* colourTarget)
{
    return ReadTextCodeString(*TextTags::CurrentTable(), text, tagLength, path, colourTarget);
}

bool ApplyTextCodesAt(const TTextTagTable& table, QStringView text, qsizetype& pos, QString& path,
    TNewFontDialog* style)
{
    path.clear();
    KindCache kindOf(table);
    for (;;) {
        // pos is clamped only for the view, so a pos past the end stays as it is.
        const int k = codeAt(table, text.mid(std::min(pos, text.size())));
        if (k < 0)
            break;
        const QString value = valueOf(table, k);
        switch (kindOf(k)) {
        case TextTags::ValueKind::Picture:
            pos += table.TextTagCodes.at(k).size();
            path = value;
            return true;
        // A do-nothing code is not stepped over: pos stays at its start, just as the string form
        // leaves it at the start of text.
        case TextTags::ValueKind::Other:
            return false;
        case TextTags::ValueKind::Colour: {
            pos += table.TextTagCodes.at(k).size();
            std::uint8_t rgba[4];
            // A colour that does not parse is still stepped over.
            if (TextTags::ParseColour(value, rgba))
                applyColour(style, rgba);
            break;
        }
        }
    }
    // Without a path tag, length is 0 and pos stays just after the colours.
    const qsizetype length = TextTags::PathTagAt(text.mid(std::min(pos, text.size())), path);
    pos += length;
    return length > 0;
}

bool ApplyTextCodes(const TTextTagTable& table, QString& text, QString& path, TNewFontDialog* style)
{
    path.clear();
    // Colour codes are counted first and cut off once, so a long run of them costs one copy.
    qsizetype pos = 0;
    KindCache kindOf(table);
    for (;;) {
        const int k = codeAt(table, QStringView(text).mid(pos));
        if (k < 0)
            break;
        const QString value = valueOf(table, k);
        const qsizetype length = table.TextTagCodes.at(k).size();
        switch (kindOf(k)) {
        case TextTags::ValueKind::Picture:
            // The picture code is rewritten as "<" + file + ">" so the caller can step over it
            // like a literal path tag, and the colours in front of it fall away with the rebuild.
            text = u'<' + value + u'>' + text.mid(pos + length);
            path = value;
            return true;
        case TextTags::ValueKind::Other:
            text.remove(0, pos);
            return false;
        case TextTags::ValueKind::Colour: {
            pos += length;
            std::uint8_t rgba[4];
            if (TextTags::ParseColour(value, rgba))
                applyColour(style, rgba);
            break;
        }
        }
    }
    text.remove(0, pos);
    // A literal "<path>" after the colours stays in text and is only reported through path.
    return TextTags::PathTagAt(text, path) > 0;
}

bool ApplyTextCodes(QString& text, QString& path, TNewFontDialog* style)
{
    return ApplyTextCodes(*TextTags::CurrentTable(), text, path, style);
}

bool PictureCodeAtPos(const TTextTagTable& table, QStringView text, qsizetype& pos, QString& path)
{
    path.clear();
    // A single pass over the table: pos advances past each code that matches at the current pos,
    // tried in table order, with colour and do-nothing codes stepped over alike; the first picture
    // code ends the pass.
    for (int k = 0; k < table.TextTagCodes.size(); ++k) {
        const QString& code = table.TextTagCodes.at(k);
        if (code.isEmpty() || !text.mid(std::min(pos, text.size())).startsWith(code, Qt::CaseSensitive))
            continue;
        pos += code.size();
        const QString value = valueOf(table, k);
        if (TextTags::KindOf(value) == TextTags::ValueKind::Picture) {
            path = value;
            return true;
        }
    }
    const qsizetype length = TextTags::PathTagAt(text.mid(std::min(pos, text.size())), path);
    pos += length;
    return length > 0;
}

bool PictureCodeAt(const TTextTagTable& table, QString& text, QString& path)
{
    path.clear();
    qsizetype pos = 0;
    // The same single pass as PictureCodeAtPos, but the codes stepped over are cut off the front
    // of text instead of moving a position.
    for (int k = 0; k < table.TextTagCodes.size(); ++k) {
        const QString& code = table.TextTagCodes.at(k);
        if (code.isEmpty() || !QStringView(text).mid(pos).startsWith(code, Qt::CaseSensitive))
            continue;
        pos += code.size();
        const QString value = valueOf(table, k);
        if (TextTags::KindOf(value) == TextTags::ValueKind::Picture) {
            text = u'<' + value + u'>' + text.mid(pos);
            path = value;
            return true;
        }
    }
    text.remove(0, pos);
    return TextTags::PathTagAt(text, path) > 0;
}

bool PictureCodeAt(QString& text, QString& path) { return PictureCodeAt(*TextTags::CurrentTable(), text, path); }
