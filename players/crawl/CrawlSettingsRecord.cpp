/*
 * Reads and writes the crawl settings record. Parse lets the style object measure its own record
 * at the front of the bytes and keeps that prefix as Style. It then reads the loop byte and the
 * position and speed words, and takes each optional word only if two more bytes remain. ToBytes
 * writes the same layout with both optional words always present. ShowTimeWord clamps seconds into
 * the word, and the two free functions convert between a time of day and seconds.
 */
#include "players/crawl/CrawlSettingsRecord.h"

#include "medialib/text/TNewFontDialog.h"

#include <QtEndian>

#include <algorithm>

namespace {

std::uint16_t wordAt(const QByteArray& bytes, qsizetype at)
{
    // Does no bounds check of its own; every caller first makes sure two bytes remain at at.
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

void appendWord(QByteArray& bytes, std::uint16_t value)
{
    char le[2];
    qToLittleEndian<quint16>(value, le);
    bytes.append(le, 2);
}

} // namespace

std::optional<CrawlSettingsRecord> CrawlSettingsRecord::Parse(const QByteArray& Bytes)
{
    if (Bytes.isEmpty() || Bytes.size() > MaxBytes)
        return std::nullopt;
    TNewFontDialog style;
    const int styleLength = style.LoadFromBytes(Bytes);
    if (styleLength <= 0)
        return std::nullopt;
    // Loop byte, position and speed must follow the style.
    qsizetype at = styleLength;
    // Five bytes: the loop byte, then the position and speed words. A record of exactly style plus
    // five bytes parses, with both Has flags left false.
    if (Bytes.size() - at < 5)
        return std::nullopt;
    CrawlSettingsRecord record;
    record.Style = Bytes.left(styleLength);
    record.Loop = std::uint8_t(Bytes.at(at));
    record.Position = wordAt(Bytes, at + 1);
    record.Speed = wordAt(Bytes, at + 3);
    at += 5;
    if (Bytes.size() - at >= 2) {
        record.ShowTime = wordAt(Bytes, at);
        record.HasShowTime = true;
        at += 2;
    }
    if (Bytes.size() - at >= 2) {
        record.Height = wordAt(Bytes, at);
        record.HasHeight = true;
    }
    return record;
}

QByteArray CrawlSettingsRecord::ToBytes() const
{
    QByteArray bytes = Style;
    bytes.append(char(Loop));
    appendWord(bytes, Position);
    appendWord(bytes, Speed);
    appendWord(bytes, ShowTime);
    appendWord(bytes, Height);
    return bytes;
}

void CrawlSettingsRecord::LoadStyle(TNewFontDialog& Target) const
{
    if (!Style.isEmpty())
        Target.LoadFromBytes(Style);
}

std::uint16_t CrawlSettingsRecord::ShowTimeWord(int Seconds)
{
    // Clamped, not cast: 70000 gives 65535 and -5 gives 0.
    return std::uint16_t(std::clamp(Seconds, 0, MaxShowTimeSeconds));
}

int TimeToSeconds(const QTime& Time)
{
    if (!Time.isValid())
        return 0;
    return Time.hour() * 3600 + Time.minute() * 60 + Time.second();
}

QTime SecondsToTime(int Seconds)
{
    // Whole days are dropped by the modulo: 90000 seconds becomes 3600, which is 01:00:00, and
    // 65535 becomes 18:12:15.
    Seconds = std::max(Seconds, 0) % (24 * 3600);
    return QTime(Seconds / 3600, (Seconds / 60) % 60, Seconds % 60);
}
