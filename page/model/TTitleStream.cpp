// The page stream: background (or a selection rectangle), the object list, the letter list and
// the trailer of page settings. Reading parses into a scratch record first and changes the page
// only when the whole stream was sound.
#include "page/model/TTitle.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/io/ByteStream.h"
#include "page/model/PageContent.h"
#include "page/objects/TClock.h"
#include "page/objects/TRoundedRectangle.h"
#include "medialib/text/CodePages.h"

#include <optional>
#include <vector>

// Defaults hold for a stream that ends early: speed 3, crawl bounds -1, no layer number. They
// stand whenever the trailer stops before a field.
struct TTitle::ParsedPage {
    QRect rect;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    struct Object {
        QByteArray header;
        QByteArray body;
        // Set only for clock and rounded-rectangle kinds with a non-empty body; applyParsed moves
        // them into the page object.
        std::unique_ptr<TClock> clock;
        std::unique_ptr<TRoundedRectangle> rectangle;
    };
    std::vector<Object> objects;
    struct Letter {
        std::uint8_t legacy = 0;
        QRect rect;
        std::int32_t line = 0;
        std::int32_t reserved = 0;
        std::uint16_t ch = 10;
        std::array<std::uint8_t, 5> reservedBytes {};
        // Empty when the stored style length is 0, which is different from holding an empty array.
        std::optional<QByteArray> style;
    };
    std::vector<Letter> letters;
    std::uint8_t pageType = 0;
    std::uint8_t speed = 3;
    std::int32_t crawlTop = -1;
    std::int32_t crawlBottom = -1;
    std::uint8_t soundEnabled = 0;
    std::uint8_t soundLoop = 0;
    QByteArray soundFile;
    std::optional<std::uint8_t> layerNumber;
};

namespace {

// Reads left, top, right, bottom and rejects any coordinate beyond MaxCoordinate. On failure rect
// is left unchanged.
bool readRect(ByteReader& r, QRect& rect, bool checkExtent)
{
    std::int32_t v[4];
    for (std::int32_t& x : v)
        if (!r.I32(x))
            return false;
    for (std::int32_t x : v)
        if (x < -PageLimits::MaxCoordinate || x > PageLimits::MaxCoordinate)
            return false;
    if (checkExtent) {
        // The extent is inclusive and computed in 64 bits. With left 10, right 9 gives 0, an empty
        // rect that passes; right 8 gives -1 and fails.
        const qint64 w = qint64(v[2]) - v[0] + 1;
        const qint64 h = qint64(v[3]) - v[1] + 1;
        if (w < 0 || h < 0 || w > PageLimits::MaxExtent || h > PageLimits::MaxExtent)
            return false;
    }
    rect = QRect(QPoint(v[0], v[1]), QPoint(v[2], v[3]));
    return true;
}

void writeRect(ByteWriter& w, const QRect& r)
{
    w.I32(r.left());
    w.I32(r.top());
    w.I32(r.right());
    w.I32(r.bottom());
}

// Shorter clock streams are old ones the clock ignores, not damage.
constexpr int MinClockStream = 25;

// A legacy one-byte character as UTF-16: in the code page of its style's character set.
char16_t legacyChar(std::uint8_t byte, const std::optional<QByteArray>& style)
{
    // Bytes below 128, or any byte without a style, are returned as their own code.
    if (byte < 128 || !style)
        return byte;
    // The style is loaded into a font only to pick its character set. A null conversion keeps the
    // raw byte.
    TNewFontDialog font;
    font.LoadFromBytes(*style);
    const QChar c = FontCharToWide(QByteArray(1, char(byte)), font.Font());
    return c.isNull() ? char16_t(byte) : c.unicode();
}

} // namespace

// Reads the head (a selection rect, or the two background values), then the object and letter
// lists, each entry led by a nonzero marker. Only the full page format has a trailer. Nothing here
// changes the page; a false result means out must be discarded.
bool TTitle::parseStream(const QByteArray& stream, bool selection, ParsedPage& out) const
{
    ByteReader r(stream);
    if (selection) {
        if (!readRect(r, out.rect, false))
            return false;
    } else if (!r.U32(out.top) || !r.U32(out.bottom)) {
        return false;
    }

    // Objects. A missing marker ends its list; a record cut short is damage.
    std::uint8_t marker = 0;
    while (r.U8(marker) && marker != 0) {
        ParsedPage::Object object;
        QRect bounds;
        if (!r.Bytes(GrafikaHeaderSize, object.header))
            return false;
        // The bounds start four bytes into the header and are only validated here. applyParsed
        // reads the whole header again through ReadHeader.
        ByteReader header(object.header);
        if (!header.Skip(4) || !readRect(header, bounds, true))
            return false;
        std::uint16_t kind = 0;
        // Unchecked because the Skip(4) above already proved the header holds at least four bytes.
        ByteReader(object.header).U16(kind);
        std::int32_t length = 0;
        if (!r.I32(length) || !r.Bytes(length, object.body))
            return false;
        // Content bodies are checked here so that a damaged one fails the whole page.
        if (kind == gkClock && length > 0) {
            object.clock = std::make_unique<TClock>();
            // A body that fails to load is kept when shorter than MinClockStream. A 10-byte
            // failure stays on the page; a 30-byte failure rejects the page.
            if (!object.clock->LoadFromBytes(object.body) && length >= MinClockStream)
                return false;
        } else if (kind == gkRoundedRectangle && length > 0) {
            object.rectangle = std::make_unique<TRoundedRectangle>();
            // Unlike a clock, any rectangle body that fails to load rejects the page.
            if (!object.rectangle->LoadFromBytes(object.body))
                return false;
        }
        out.objects.push_back(std::move(object));
    }

    while (r.U8(marker) && marker != 0) {
        ParsedPage::Letter letter;
        std::uint16_t styleLength = 0;
        // Record layout: legacy byte, rect, line, reserved, character, five reserved bytes, then a
        // 16-bit style length and that many style bytes.
        if (!r.U8(letter.legacy) || !readRect(r, letter.rect, true) || !r.I32(letter.line) ||
            !r.I32(letter.reserved) || !r.U16(letter.ch))
            return false;
        for (std::uint8_t& b : letter.reservedBytes)
            if (!r.U8(b))
                return false;
        if (!r.U16(styleLength))
            return false;
        if (styleLength > 0) {
            QByteArray style;
            if (!r.Bytes(styleLength, style))
                return false;
            letter.style = std::move(style);
        }
        out.letters.push_back(std::move(letter));
    }

    // Selection streams carry a trailer too, but it is not read, so the page settings stay as they
    // are.
    if (selection)
        return true;
    // The trailer grew over time: each field is read while bytes remain, else keeps its default.
    std::int32_t reserved = 0;
    std::int32_t length = 0;
    // The reserved value is read and discarded. A short read still counts as success.
    if (!r.I32(reserved) || !r.U8(out.pageType) || !r.U8(out.speed) || !r.I32(out.crawlTop) ||
        !r.I32(out.crawlBottom) || !r.U8(out.soundEnabled) || !r.U8(out.soundLoop) || !r.I32(length))
        return true;
    if (length != 0 && !r.Bytes(length, out.soundFile))
        return true;
    std::uint8_t layer = 0;
    // The layer byte comes last and is present only in streams that contain it.
    if (r.U8(layer))
        out.layerNumber = layer;
    return true;
}

// Clear() runs first, so the page holds exactly what was parsed. Parsed is not const because
// clocks, rectangles and styles are moved out of it. In selection mode the background values and
// trailer settings are left untouched.
void TTitle::applyParsed(ParsedPage& parsed, bool selection)
{
    Clear();
    if (!selection) {
        TopFonas.SetValue(parsed.top);
        BottomFonas.SetValue(parsed.bottom);
    }

    for (ParsedPage::Object& record : parsed.objects) {
        TGrafika* object = newObject(0, false);
        object->ReadHeader(record.header);
        placeBelowText(object);
        if (object->Kind() == gkVideo && object->GetOpaque())
            object->Bitmap().SetDrawMode(DrawMode::Opaque);
        // Cleared first so that a clock or rounded rectangle without a body keeps no name. Every
        // other kind gets its body as content or as FileName.
        object->FileName.clear();
        const std::uint16_t kind = object->Kind();
        if (record.clock)
            object->SetClock(std::move(record.clock));
        else if (record.rectangle)
            object->SetRectangle(std::move(record.rectangle));
        else if (kind == gkField)
            object->SetFieldBody(record.body);
        else if (kind != gkClock && kind != gkRoundedRectangle)
            object->FileName = record.body;
        // Runs after the body step. The conversion takes its colours from Param1 and Param2, uses
        // square corners, and sets the angle to 0 for a horizontal gradient and to 270 otherwise.
        if (kind == gkLegacyRectangle) {
            object->SetKind(gkRoundedRectangle);
            auto rectangle = std::make_unique<TRoundedRectangle>();
            rectangle->SetColour1(Color32(object->Param1));
            rectangle->SetColour2(Color32(object->Param2));
            rectangle->SetCornerRadius(0);
            rectangle->SetAngle(object->GetHorizontalGradient() ? 0 : 270);
            object->SetRectangle(std::move(rectangle));
        }
        // Clocks, fields and rectangles cannot be drawn without content.
        if (!object->HasContent())
            object->SetDefaultContent();
    }

    TRaide* last = nullptr;
    for (ParsedPage::Letter& record : parsed.letters) {
        auto* letter = new TRaide;
        std::uint8_t legacy = record.legacy;
        // Legacy codes 1 to 9 and 11 to 30 become 10, which legacyChar returns unchanged because
        // it is below 128. Code 0 keeps the stored character; codes from 31 up are decoded through
        // the style.
        if ((legacy >= 1 && legacy <= 9) || (legacy >= 11 && legacy <= 30))
            legacy = 10;
        letter->Rect = record.rect;
        letter->Line = record.line;
        letter->Reserved = record.reserved;
        letter->Char = record.ch;
        letter->ReservedBytes = record.reservedBytes;
        // Attributes must be set before the legacy conversion below, because legacyChar reads the
        // style from it.
        letter->Attributes = std::move(record.style);
        if (legacy != 0)
            letter->Char = legacyChar(legacy, letter->Attributes);
        // Builds a doubly linked list in stream order, with FirstChar as its head.
        letter->Prev = last;
        if (last)
            last->Next = letter;
        else
            FirstChar = letter;
        last = letter;
    }
    // Null when the stream had no letters.
    CurrentChar = last;

    if (!selection) {
        PageType = parsed.pageType;
        speed_ = parsed.speed;
        crawlTop_ = parsed.crawlTop;
        crawlBottom_ = parsed.crawlBottom;
        SoundEnabled = parsed.soundEnabled != 0;
        SoundLoop = parsed.soundLoop != 0;
        SoundFile = parsed.soundFile;
        if (parsed.layerNumber)
            LayerNumber = *parsed.layerNumber;
    }
    // Runs for selections as well as full pages.
    ArrangeLayers();
}

// A non-null RectBuffer selects the selection format and receives its stored rect. When parsing
// fails, neither the page nor RectBuffer is touched.
bool TTitle::LoadFromStream(const QByteArray& Stream, QRect* RectBuffer)
{
    ParsedPage parsed;
    if (!parseStream(Stream, RectBuffer != nullptr, parsed))
        return false;
    applyParsed(parsed, RectBuffer != nullptr);
    if (RectBuffer)
        *RectBuffer = parsed.rect;
    return true;
}

void TTitle::SaveToStream(QByteArray& Stream)
{
    // A left edge of -1 tells WriteToStream to write the full page format.
    WriteToStream(Stream, QRect(QPoint(-1, -1), QPoint(0, 0)));
}

namespace {

// Mirrors parseStream. Clocks, fields and rounded rectangles write their content, all other kinds
// their file name.
void writeObject(ByteWriter& w, TGrafika* object)
{
    w.U8(1);
    w.Bytes(object->WriteHeader());
    const std::uint16_t kind = object->Kind();
    const QByteArray body =
        kind == gkClock || kind == gkField || kind == gkRoundedRectangle ? object->ContentBody() : object->FileName;
    w.I32(std::int32_t(body.size()));
    w.Bytes(body);
}

void writeLetter(ByteWriter& w, const TRaide* letter)
{
    w.U8(1);
    // The legacy byte is always written as 0, so a reload keeps the stored character as written.
    w.U8(0);
    writeRect(w, letter->Rect);
    w.I32(letter->Line);
    w.I32(letter->Reserved);
    w.U16(letter->Char);
    for (std::uint8_t b : letter->ReservedBytes)
        w.U8(b);
    // A style record is a few hundred bytes; one that could not be stored is dropped whole.
    const QByteArray style = letter->Attributes && letter->Attributes->size() <= 0xFFFF ? *letter->Attributes
                                                                                        : QByteArray();
    // The size fits 16 bits because a larger style was replaced by an empty one. That reloads as a
    // letter without style.
    w.U16(std::uint16_t(style.size()));
    w.Bytes(style);
}

} // namespace

static void writeTrailer(ByteWriter& w, const TTitle& page)
{
    w.I32(0);
    w.U8(page.PageType);
    w.U8(page.Speed());
    w.I32(page.CrawlTop());
    w.I32(page.CrawlBottom());
    w.U8(page.SoundEnabled ? 1 : 0);
    w.U8(page.SoundLoop ? 1 : 0);
    w.I32(std::int32_t(page.SoundFile.size()));
    w.Bytes(page.SoundFile);
    // The number of the attached output layer is written when one exists, otherwise the stored
    // LayerNumber.
    w.U8(page.OutputLayer ? page.OutputLayer->Number() : page.LayerNumber);
}

// Both offsets are zero while the stream is written, and both are restored at the end.
void TTitle::WriteToStream(QByteArray& Stream, const QRect& Rect)
{
    const std::int32_t crawl = crawlOffset_;
    const std::int32_t roll = rollOffset_;
    SetCrawlOffset(0);
    SetRollOffset(0);

    // Any rect whose left edge is -1 produces the full page format.
    const bool selection = Rect.left() != -1;
    Stream.clear();
    ByteWriter w(Stream);
    if (selection) {
        writeRect(w, Rect);
    } else {
        w.U32(TopFonas.GetValue());
        w.U32(BottomFonas.GetValue());
    }
    for (TGrafika* object : Objects())
        if (!selection || PointInRect(object->Bounds().topLeft(), Rect))
            writeObject(w, object);
    w.U8(0);
    for (const TRaide* letter = FirstChar; letter; letter = letter->Next)
        if (!selection || PointInRect(letter->Rect.topLeft(), Rect))
            writeLetter(w, letter);
    w.U8(0);
    writeTrailer(w, *this);

    SetCrawlOffset(crawl);
    SetRollOffset(roll);
}

// Writes a selection-format stream holding one object, framed by its bounds, with an empty letter
// list. LoadFromStream reads it back when given a RectBuffer.
void TTitle::WriteObjectToStream(QByteArray& Stream, TGrafika* Object)
{
    Stream.clear();
    ByteWriter w(Stream);
    writeRect(w, Object->Bounds());
    writeObject(w, Object);
    w.U8(0);
    w.U8(0);
    writeTrailer(w, *this);
}
