// The rules that classify a field's source and the table of kinds.
#include "page/fields/SourceKindTable.h"

#include <algorithm>
#include <iterator>

namespace SourceKind {

namespace {

// The time codes come first: the refresh and the player show the time for them, whatever else
// the source says. Then the file kinds in the order the readers have always tried them: the
// extension of the whole source before any address, so "http://host/feed.txt" names a file.
constexpr Rule RuleRows[] = {
    {Kind::None, Match::Blank, "", Marker::Any},
    {Kind::Timer, Match::Holds, "@timer", Marker::Any},
    {Kind::TimeMask, Match::Begins, "^", Marker::Any},
    {Kind::Clock, Match::Holds, "@date", Marker::Any},
    {Kind::Clock, Match::Holds, "@time", Marker::Any},
    {Kind::Text, Match::Extension, ".txt", Marker::Any},
    {Kind::Table, Match::Extension, ".dbf", Marker::Any},
    {Kind::Feed, Match::Holds, "tcp://@", Marker::Without},
    {Kind::Web, Match::Holds, "http://", Marker::Without},
    {Kind::Web, Match::Holds, "https://", Marker::Without},
    {Kind::Xml, Match::FileExtension, ".xml", Marker::With},
    {Kind::Spreadsheet, Match::FileExtension, ".xls", Marker::With},
    {Kind::Spreadsheet, Match::FileExtension, ".xlsx", Marker::With},
    {Kind::Spreadsheet, Match::FileExtension, ".ods", Marker::With},
    {Kind::Spreadsheet, Match::FileExtension, ".sxc", Marker::With},
};

//                kind                name           reader          slow   records network
constexpr Entry KindRows[] = {
    {Kind::None, "none", Reader::Own, false, false, false},
    {Kind::Timer, "timer", Reader::Clock, false, false, false},
    {Kind::TimeMask, "time mask", Reader::Clock, false, false, false},
    {Kind::Clock, "date or time", Reader::Clock, false, false, false},
    {Kind::Text, "text file", Reader::Source, false, false, false},
    {Kind::Table, ".dbf table", Reader::Source, false, true, false},
    {Kind::Feed, "live feed", Reader::Feed, false, true, true},
    {Kind::Web, "web page", Reader::Source, true, true, true},
    {Kind::Xml, "XML document", Reader::Source, false, false, false},
    {Kind::Spreadsheet, "spreadsheet cell", Reader::Source, true, false, false},
    {Kind::File, "ini or text file", Reader::Source, false, false, false},
};

// Of indexes KindRows by the enum's numeric value, so the table needs exactly one row for each
// value from None through File.
static_assert(std::size(KindRows) == std::size_t(Kind::File) + 1, "one row per kind");
// Evaluated at compile time by an immediately invoked lambda: row i must carry Kind(i), or Of
// would hand back another kind's entry.
static_assert([] {
    for (std::size_t i = 0; i < std::size(KindRows); ++i)
        if (KindRows[i].Kind != Kind(i))
            return false;
    return true;
}(), "the rows in the order of Kind");

// Found as a two-character run; it holds no letters, so its index is the same in the source and in
// its lowered copy.
constexpr char MarkerText[] = "#$";

bool blankSource(const QByteArray& source)
{
    // An empty source counts as blank, since all_of over no bytes is true; the unsigned cast keeps
    // bytes from 0x80 up, which are negative as char, from passing as blanks.
    return std::all_of(source.begin(), source.end(), [](char c) { return std::uint8_t(c) <= ' '; });
}

bool holds(const Rule& rule, const QByteArray& lower, const QByteArray& filePart, bool marked)
{
    if ((rule.Marker == Marker::With && !marked) || (rule.Marker == Marker::Without && marked))
        return false;
    const QByteArrayView text(rule.Text.data(), qsizetype(rule.Text.size()));
    switch (rule.Match) {
    case Match::Blank: return blankSource(lower);
    case Match::Begins: return lower.startsWith(text);
    case Match::Holds: return lower.contains(text);
    case Match::Extension: return lower.endsWith(text);
    // filePart equals the lowered source when there is no marker, but every FileExtension row asks
    // for one anyway.
    case Match::FileExtension: return filePart.endsWith(text);
    }
    return false;
}

} // namespace

std::span<const Rule> Rules()
{
    return RuleRows;
}

std::span<const Entry> Kinds()
{
    return KindRows;
}

const Entry& Of(Kind Kind)
{
    return KindRows[std::size_t(Kind)];
}

// Example: "Book.XLSX#$Sheet1.B3" lowers to "book.xlsx#$sheet1.b3", the marker sits at 9 and the
// file part is "book.xlsx"; no row before ".xlsx" holds, so the entry is Spreadsheet.
const Entry& Classify(const QByteArray& Source)
{
    // Only ASCII letters change: the copy has the source's length, byte for byte.
    const QByteArray lower = Source.toLower();
    const qsizetype marker = lower.indexOf(MarkerText);
    const QByteArray filePart = marker < 0 ? lower : lower.left(marker);
    for (const Rule& rule : RuleRows)
        if (holds(rule, lower, filePart, marker >= 0))
            return Of(rule.Kind);
    return Of(Kind::File);
}

bool OverNetwork(const QByteArray& Source)
{
    const Entry& entry = Classify(Source);
    if (entry.Network)
        return true;
    if (entry.Kind != Kind::Xml)
        return false;
    const qsizetype marker = Source.indexOf(MarkerText);
    return Classify(Source.left(marker)).Network;
}

bool FeedAddress(const QByteArray& Source, QString& Host, quint16& Port)
{
    if (Classify(Source).Kind != Kind::Feed)
        return false;
    constexpr QByteArrayView scheme = "tcp://@";
    QByteArray address = Source.mid(Source.toLower().indexOf(scheme) + scheme.size());
    const qsizetype slash = address.indexOf('/');
    if (slash >= 0)
        address.truncate(slash);
    address = address.trimmed();
    QByteArray name = address;
    QByteArray port;
    if (address.startsWith('[')) {
        // "[::1]:3000": the colons inside the brackets are the address's own.
        const qsizetype close = address.indexOf(']');
        // An unclosed bracket gives false and leaves Host and Port as they were.
        if (close < 0)
            return false;
        name = address.mid(1, close - 1);
        const QByteArray rest = address.mid(close + 1).trimmed();
        if (rest.startsWith(':'))
            port = rest.mid(1);
    } else if (const qsizetype colon = address.indexOf(':'); colon >= 0) {
        name = address.left(colon);
        port = address.mid(colon + 1);
    }
    name = name.trimmed();
    if (name.isEmpty())
        return false;
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    Host = QString::fromLatin1(name);
    // An empty or non-numeric port makes ok false, and 0 or a number above 65535 fails the range;
    // each gives DefaultFeedPort.
    Port = ok && number >= 1 && number <= 65535 ? quint16(number) : DefaultFeedPort;
    return true;
}

} // namespace SourceKind
