// What a data field's Source string names, decided in one place: the rules that classify a source,
// in the order they are tried, and per kind who gives the field its value and what the programs
// do with it. The page's questions, the refresh, the field dialog, the animated page player and
// its source fetcher all ask here, so a source is the same kind to each of them.
//
// One case rule holds for every rule: letters compare without regard to case ("@date", ".TXT",
// "HTTP://" and "Tcp://@" are what their lower-case spelling is). The source string itself is
// never changed: pages keep what the designer typed.
//
// A new kind is a row in Kinds (SourceKindTable.cpp), its rules in Rules, and its reading in
// FieldSources::ReadSourceValue.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <string_view>

namespace SourceKind {

enum class Kind : std::uint8_t {
    None,        // nothing but blanks: the field shows its own text
    Timer,       // "@TIMER": a stop watch the player runs
    TimeMask,    // begins with "^": a time mask or "^" expression drawn from the time of day
    Clock,       // "@DATE" or "@TIME": the date or time as text
    Text,        // ".txt": a text or ini-style file
    Table,       // ".dbf": a .DBF table
    Feed,        // "tcp://@host:port" without "#$": lines from a live TCP feed
    Web,         // an "http://" or "https://" address without "#$": a web page
    Xml,         // "file or address.xml#$path": an element of an XML document
    Spreadsheet, // "book.xls(x)/.ods/.sxc#$Sheet.B3": a spreadsheet cell
    File,        // anything else: an ini-style or plain text file
};

// Who gives a field of a kind its value.
enum class Reader : std::uint8_t {
    Own,     // nobody: the text typed into the field (or its value provider's)
    Clock,   // the time of each refresh or frame
    Feed,    // the lines the player's data socket receives; nothing reads the source itself
    Source,  // FieldSources::ReadSourceValue at each refresh; the player reads it off the frame thread
};

struct Entry {
    SourceKind::Kind Kind;
    std::string_view Name;
    SourceKind::Reader Reader;
    bool Slow;      // each reading costs a round trip or a workbook: the player reads it less often
    bool Records;   // the value is one of several records: the field dialog offers the record number
    bool Network;   // the value comes over the network (an XML document may, by its address)
};

// How a rule looks at the source; every comparison is without regard to case.
enum class Match : std::uint8_t {
    Blank,          // the source is empty or only blanks (Text unused)
    Begins,         // the source begins with Text
    Holds,          // the source holds Text anywhere
    Extension,      // the whole source ends with Text
    FileExtension,  // the file part (before the first "#$") ends with Text
};

// Whether a rule asks for the "#$" marker that separates a file from a sheet, cell or path.
enum class Marker : std::uint8_t { Any, Without, With };

struct Rule {
    SourceKind::Kind Kind;
    SourceKind::Match Match;
    std::string_view Text;   // lower case
    SourceKind::Marker Marker;
};

// The rules in the order they are tried; the first that holds decides, File when none does.
std::span<const Rule> Rules();
// One entry per kind, in the order of Kind.
std::span<const Entry> Kinds();

const Entry& Of(Kind Kind);
const Entry& Classify(const QByteArray& Source);

// The value of the source comes over the network: a web page, a feed, or a document whose file
// part is a web address.
bool OverNetwork(const QByteArray& Source);

// The TCP port of a feed that names none (or no number from 1 to 65535).
inline constexpr quint16 DefaultFeedPort = 3216;
// Host and port of a feed source: the host follows "tcp://@" up to a ":" (an IPv6 address stands
// in brackets), the port follows the ":" up to a "/" or the end. False when the source is no feed
// or names no host.
bool FeedAddress(const QByteArray& Source, QString& Host, quint16& Port);

} // namespace SourceKind
