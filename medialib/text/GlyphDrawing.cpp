#include "medialib/text/GlyphDrawing.h"

#include "medialib/text/GlyphCache.h"
#include "medialib/text/TNewFontDialog.h"
#include "platform/graphics/TBitmap32.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcGlyphs, "ombrix.medialib.glyphs")

namespace {

// The face a style falls back to when the font system does not have its own.
const QString FallbackFace = QStringLiteral("Arial");
// Measuring with padding adds a sixth of the em at each end, as the text engine the styles were
// designed with did; only a character without width of its own (a space) is measured that way.
constexpr double PaddingPerEnd = 1.0 / 6.0;
// Above this many pixels a pass is drawn straight onto its target instead of being cached.
constexpr qsizetype MaxCachedPixels = 1 << 20;

// Nearest integer, halves to even.
int roundEven(double v) { return int(std::nearbyint(v)); }

bool haveFontSystem() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Fonts are measured once per face, size and style; outlines and advances once per character.
struct CharInfo {
    QPainterPath outline; // layout top-left at (0, 0), baseline at the font's ascent
    double advance = 0;
};

struct FontEntry {
    QString family;
    int pixelSize = 0;
    std::uint8_t styleBits = 0;
    double em = 0;
    double baseline = 0; // unrounded ascent: where outlines put the baseline below the layout top
    int ascent = 0;      // rounded text metrics, as character cells are laid out
    int height = 0;

    std::mutex mutex;
    QHash<char16_t, CharInfo> chars;

    QFont makeFont() const
    {
        QFont f(family);
        f.setPixelSize(pixelSize);
        f.setBold(styleBits & fsBold);
        f.setItalic(styleBits & fsItalic);
        f.setUnderline(styleBits & fsUnderline);
        f.setStrikeOut(styleBits & fsStrikeOut);
        // Outlines and advances at their design shapes: positions are fractional anyway, and
        // characters drawn one at a time must not be kerned against neighbours they never see.
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setKerning(false);
        return f;
    }

    CharInfo charInfo(char16_t ch)
    {
        {
            std::lock_guard lock(mutex);
            if (const auto it = chars.constFind(ch); it != chars.constEnd())
                return *it;
        }
        const QFont f = makeFont();
        CharInfo info;
        const QString text(QChar {ch});
        info.advance = QFontMetricsF(f).horizontalAdvance(text);
        info.outline.addText(QPointF(0, baseline), f, text);
        std::lock_guard lock(mutex);
        chars.insert(ch, info);
        return info;
    }
};

// The installed family for a face name, or the fallback face when the system has neither the
// face nor a real alias of it (a metric-compatible substitute) rather than its general default.
QString resolveFamily(const QString& name)
{
    static std::mutex mutex;
    static QHash<QString, QString> resolved;
    {
        std::lock_guard lock(mutex);
        if (const auto it = resolved.constFind(name); it != resolved.constEnd())
            return *it;
    }
    QString family = FallbackFace;
    const QStringList families = QFontDatabase::families();
    if (std::any_of(families.cbegin(), families.cend(),
            [&](const QString& f) { return f.compare(name, Qt::CaseInsensitive) == 0; })) {
        family = name;
    } else if (!name.isEmpty()) {
        const QString mapped = QFontInfo(QFont(name)).family();
        const QString generic = QFontInfo(QFont(QStringLiteral("ombrix-no-such-face"))).family();
        if (mapped != generic)
            family = name;
    }
    if (family != name)
        qCDebug(lcGlyphs) << "font" << name << "not installed, drawing in" << family;
    std::lock_guard lock(mutex);
    resolved.insert(name, family);
    return family;
}

std::shared_ptr<FontEntry> fontEntry(const TFont& font)
{
    static std::mutex mutex;
    static QHash<std::pair<QString, int>, std::shared_ptr<FontEntry>> table;
    // Measuring runs for every character of every frame: the key is cheap, the QFont is not.
    const int pixelSize = std::clamp(std::abs(font.Height()), 1, 16384);
    const std::uint8_t styleBits = font.Style() & FontStyleMask;
    const std::pair<QString, int> key(font.Name(), pixelSize << 4 | styleBits);
    {
        std::lock_guard lock(mutex);
        if (const auto it = table.constFind(key); it != table.constEnd())
            return *it;
    }
    auto entry = std::make_shared<FontEntry>();
    entry->family = resolveFamily(font.Name());
    entry->pixelSize = pixelSize;
    entry->styleBits = styleBits;
    entry->em = pixelSize;
    const QFont f = entry->makeFont();
    const QFontMetricsF metrics(f);
    entry->baseline = metrics.ascent();
    entry->ascent = int(std::lround(metrics.ascent()));
    entry->height = entry->ascent + int(std::lround(metrics.descent()));
    std::lock_guard lock(mutex);
    if (table.size() > 256)
        table.clear(); // entries still in use live on with their users
    table.insert(key, entry);
    return entry;
}

// Width as the layout engine reports it: the advance without padding, trailing spaces ignored;
// when that is below one pixel, the padded width instead.
double measuredWidth(FontEntry& entry, const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    double w = 0;
    if (n == 1) {
        w = entry.charInfo(text.at(0).unicode()).advance;
    } else if (n > 1) {
        w = QFontMetricsF(entry.makeFont()).horizontalAdvance(text.left(n));
    }
    if (w < 1)
        w += 2 * PaddingPerEnd * entry.em;
    return w;
}

int roundedWidth(double w, bool narrow) { return roundEven(narrow ? w * NarrowScale : w); }

QColor qColor(const TColor32& c) { return QColor(c.Red(), c.Green(), c.Blue(), c.Alpha()); }

// A vertical two-colour gradient over a band; outside the band it repeats, as the original
// brushes tiled.
QBrush bandBrush(const TColor32& top, const TColor32& bottom, double bandTop, double bandHeight)
{
    QLinearGradient g(0, bandTop, 0, bandTop + bandHeight);
    g.setColorAt(0, qColor(top));
    g.setColorAt(1, qColor(bottom));
    g.setSpread(QGradient::RepeatSpread);
    return QBrush(g);
}

// What one glyph pass draws, relative to its reference point (the glyph's x, the cell's or the
// line's top).
struct PassSpec {
    GlyphPass pass = GlyphPass::Foreground;
    int outlineTop = 0; // the outline's layout top below the reference point (shadow: the base)
    int bandTop = 0;
    int bandHeight = 0;
};

QPainterPath placedOutline(const QPainterPath& outline, double x, double y, bool narrow)
{
    // Narrow: squeezed about x = 0 first, then moved, so the squeeze never shifts the position.
    const QTransform t(narrow ? NarrowScale : 1.0, 0, 0, 1, x, y);
    return t.map(outline);
}

// Paints a pass with the reference point at (x, y) of the painter's coordinates.
void paintPass(QPainter& p, const CharInfo& info, const TNewFontDialog& style, const PassSpec& spec, bool narrow,
    double x, double y)
{
    const bool border = style.Attributes().testFlag(TAtributas::Border);
    const int borderSize = style.BorderSize();
    const double bandTop = y + spec.bandTop;
    switch (spec.pass) {
    case GlyphPass::Border: {
        const QPainterPath path = placedOutline(info.outline, x, y + spec.outlineTop, narrow);
        const QBrush brush = bandBrush(style.ColorBorder(), style.ColorBorderB(), bandTop, spec.bandHeight);
        p.fillPath(path, brush);
        p.strokePath(path, QPen(brush, borderSize + 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        break;
    }
    case GlyphPass::Shadow: {
        const QBrush brush = bandBrush(style.ColorShadow(), style.ColorShadowB(), bandTop, spec.bandHeight);
        const QPen pen(brush, borderSize, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        const bool single = style.Attributes().testFlag(TAtributas::Shadow);
        // The farthest copy first, so nearer copies lie over it.
        for (int k = style.ShadowSize(); k >= 1; --k) {
            const QPainterPath path = placedOutline(info.outline, x + k, y + spec.outlineTop + k, narrow);
            p.fillPath(path, brush);
            if (border)
                p.strokePath(path, pen);
            if (single)
                break;
        }
        break;
    }
    case GlyphPass::Foreground: {
        const QPainterPath path = placedOutline(info.outline, x, y + spec.outlineTop, narrow);
        p.fillPath(path, bandBrush(style.ColorForegroundT(), style.ColorForegroundB(), bandTop, spec.bandHeight));
        break;
    }
    }
}

// The area a pass can touch around its reference point at x = frac, y = 0, with a pixel of room
// for anti-aliasing.
QRect passBounds(const CharInfo& info, const TNewFontDialog& style, const PassSpec& spec, bool narrow, double frac)
{
    const QRectF outline = placedOutline(info.outline, frac, spec.outlineTop, narrow).boundingRect();
    if (outline.isEmpty())
        return QRect();
    QRectF area = outline;
    double pen = 0;
    if (spec.pass == GlyphPass::Border) {
        pen = style.BorderSize() + 1;
    } else if (spec.pass == GlyphPass::Shadow) {
        pen = style.Attributes().testFlag(TAtributas::Border) ? std::max(1, int(style.BorderSize())) : 0;
        const int far = style.Attributes().testFlag(TAtributas::Shadow) ? style.ShadowSize() : 1;
        area = outline.translated(style.ShadowSize(), style.ShadowSize()).united(outline.translated(far, far));
    }
    const double m = pen / 2 + 1;
    return area.adjusted(-m, -m, m, m).toAlignedRect();
}

std::shared_ptr<const GlyphImage> renderPass(const CharInfo& info, const TNewFontDialog& style, const PassSpec& spec,
    bool narrow, int phase, GlyphTarget target)
{
    auto glyph = std::make_shared<GlyphImage>();
    const double frac = double(phase) / GlyphPhases;
    const QRect area = passBounds(info, style, spec, narrow, frac);
    if (area.isEmpty())
        return glyph;
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-area.left(), -area.top());
        paintPass(p, info, style, spec, narrow, frac, 0);
    }
    // Frames keep straight alpha: convert once here, never per frame.
    glyph->image = target == GlyphTarget::Bitmap32 ? image.convertToFormat(QImage::Format_ARGB32) : image;
    glyph->offset = area.topLeft();
    return glyph;
}

// Merges a straight-alpha glyph image into a bitmap with its top-left at (x, y), clipped.
void mergeInto(TBitmap32& target, const QImage& image, int x, int y)
{
    const QRect dst = QRect(x, y, image.width(), image.height()).intersected(target.BoundsRect());
    if (dst.isEmpty())
        return;
    for (int row = dst.top(); row <= dst.bottom(); ++row) {
        const auto* src = reinterpret_cast<const Color32*>(image.constScanLine(row - y)) + (dst.left() - x);
        MergeLine(src, target.ScanLine(row) + dst.left(), dst.width());
    }
}

bool attributesDraw(const TNewFontDialog& style, GlyphPass pass)
{
    const TAtributai a = style.Attributes();
    if (pass == GlyphPass::Shadow)
        return (a & (TAtributas::Shadow | TAtributas::Block)) && style.ShadowSize() > 0;
    return true;
}

// Splits x into the reference column and a sixteenth-pixel phase.
void splitX(double x, int& column, int& phase)
{
    const double whole = std::floor(x);
    int p = int(std::lround((x - whole) * GlyphPhases));
    column = int(whole);
    if (p == GlyphPhases) {
        p = 0;
        ++column;
    }
    phase = p;
}

GlyphKey keyFor(QChar ch, const TNewFontDialog& style, const PassSpec& spec, bool narrow, int phase, GlyphTarget target)
{
    GlyphKey key;
    key.style = style.CacheKey();
    key.ch = ch.unicode();
    key.pass = spec.pass;
    key.target = target;
    key.narrow = narrow;
    key.phase = std::uint8_t(phase);
    key.outlineTop = spec.outlineTop;
    key.bandTop = spec.bandTop;
    key.bandHeight = spec.bandHeight;
    return key;
}

bool cacheable(const CharInfo& info, const TNewFontDialog& style, const PassSpec& spec, bool narrow)
{
    const QRect area = passBounds(info, style, spec, narrow, 0);
    return qsizetype(area.width() + 2) * qsizetype(area.height()) <= MaxCachedPixels;
}

// The rendered pass from the cache, rendering and storing it when missing; null when the pass is
// too large to keep (it is then drawn straight onto the target).
std::shared_ptr<const GlyphImage> cachedPass(QChar ch, const TNewFontDialog& style, const PassSpec& spec, bool narrow,
    int phase, GlyphTarget target)
{
    GlyphCache& cache = GlyphCache::instance();
    const GlyphKey key = keyFor(ch, style, spec, narrow, phase, target);
    if (auto glyph = cache.find(key))
        return glyph;
    const CharInfo info = fontEntry(style.Font())->charInfo(ch.unicode());
    if (!cacheable(info, style, spec, narrow))
        return nullptr;
    auto glyph = renderPass(info, style, spec, narrow, phase, target);
    cache.insert(key, glyph);
    return glyph;
}

// One glyph pass onto a bitmap, the reference point at (x, y).
void drawPass(TBitmap32& target, QChar ch, const TNewFontDialog& style, const PassSpec& spec, bool narrow, double x,
    int y)
{
    if (target.Empty() || spec.bandHeight < 1 || !attributesDraw(style, spec.pass) || !haveFontSystem())
        return;
    int column = 0;
    int phase = 0;
    splitX(x, column, phase);
    if (GlyphCache::instance().enabled()) {
        if (const auto glyph = cachedPass(ch, style, spec, narrow, phase, GlyphTarget::Bitmap32)) {
            if (!glyph->image.isNull())
                mergeInto(target, glyph->image, column + glyph->offset.x(), y + glyph->offset.y());
            return;
        }
    }
    const CharInfo info = fontEntry(style.Font())->charInfo(ch.unicode());
    QImage canvas = target.AsQImage();
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    paintPass(p, info, style, spec, narrow, x, y);
}

void drawPass(QPainter& target, QChar ch, const TNewFontDialog& style, const PassSpec& spec, bool narrow, double x,
    int y)
{
    if (!target.isActive() || spec.bandHeight < 1 || !attributesDraw(style, spec.pass) || !haveFontSystem())
        return;
    int column = 0;
    int phase = 0;
    splitX(x, column, phase);
    // Cached pixels fit only where device pixels line up with ours and are laid over the target.
    const QTransform& t = target.worldTransform();
    const bool pixelAligned = t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx())
        && t.dy() == std::floor(t.dy()) && target.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (GlyphCache::instance().enabled() && pixelAligned) {
        if (const auto glyph = cachedPass(ch, style, spec, narrow, phase, GlyphTarget::Painter)) {
            if (!glyph->image.isNull())
                target.drawImage(QPoint(column, y) + glyph->offset, glyph->image);
            return;
        }
    }
    const CharInfo info = fontEntry(style.Font())->charInfo(ch.unicode());
    target.save();
    target.setRenderHint(QPainter::Antialiasing);
    paintPass(target, info, style, spec, narrow, x, y);
    target.restore();
}

int cellHeight(const QRect& cell) { return cell.bottom() - cell.top() + 1; }

PassSpec cellSpec(GlyphPass pass, const TNewFontDialog& style, const QRect& cell)
{
    const bool border = style.Attributes().testFlag(TAtributas::Border);
    return PassSpec {pass, border ? int(style.BorderSize()) : 0, -1, cellHeight(cell)};
}

// The line's gradient band starts at the bitmap's top, whatever the character's y.
PassSpec lineSpec(GlyphPass pass, const TNewFontDialog& style, int lineHeight, int y)
{
    const bool border = style.Attributes().testFlag(TAtributas::Border);
    return PassSpec {pass, border ? int(style.BorderSize()) : 0, -y, lineHeight - 1};
}

template <typename Target>
void cellPass(GlyphPass pass, const QRect& cell, QChar ch, Target& target, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    if (pass == GlyphPass::Border && !style.Attributes().testFlag(TAtributas::Border))
        return;
    const PassSpec spec = cellSpec(pass, style, cell);
    drawPass(target, ch, style, spec, narrow, cell.left() - origin.x(), cell.top() - origin.y());
}

QBrush hatchBrush()
{
    // White diagonal lines falling to the right, every fourth pixel, on black.
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, ((x - y) & 3) == 0 ? 0xFFFFFFFFu : 0xFF000000u);
    }
    return QBrush(tile);
}

void paintBackground(QPainter& p, const QRect& cell, const TNewFontDialog& style, QPoint origin, bool hatch)
{
    const int x0 = cell.left() - origin.x();
    const int y0 = cell.top() - origin.y();
    const int w = cell.right() - cell.left() + 1;
    const int h = cellHeight(cell);
    if (w < 1 || h < 1)
        return;
    if (hatch)
        p.fillRect(QRect(x0, y0, w, h), hatchBrush());
    else
        p.fillRect(QRect(x0, y0, w, h), bandBrush(style.ColorBackgroundT(), style.ColorBackgroundB(), y0 - 1, h + 1));
}

} // namespace

void MeasureStyledChar(const TNewFontDialog& style, QChar ch, bool narrow, TCharMetrics& metrics)
{
    metrics = TCharMetrics {};
    if (!haveFontSystem())
        return;
    const auto entry = fontEntry(style.Font());
    const TAtributai a = style.Attributes();
    int extra = a.testFlag(TAtributas::Border) ? 2 * style.BorderSize() : 0;
    metrics.Ascent = entry->ascent + extra / 2;
    if (a & (TAtributas::Shadow | TAtributas::Block))
        extra += style.ShadowSize();
    metrics.Width = roundedWidth(measuredWidth(*entry, QString(ch)), narrow);
    metrics.Height = entry->height + extra;
}

TCharMetrics MeasureStyledChar(const TNewFontDialog& style, QChar ch, bool narrow)
{
    TCharMetrics m;
    MeasureStyledChar(style, ch, narrow, m);
    return m;
}

int StyledLineHeight(const TNewFontDialog& style)
{
    if (!haveFontSystem())
        return 0;
    const TAtributai a = style.Attributes();
    int h = fontEntry(style.Font())->height;
    if (a.testFlag(TAtributas::Border))
        h += 2 * style.BorderSize();
    if (a & (TAtributas::Shadow | TAtributas::Block))
        h += style.ShadowSize();
    return h;
}

int MeasureCharWidth(const TFont& font, QChar ch, bool narrow)
{
    if (!haveFontSystem())
        return 0;
    return roundedWidth(measuredWidth(*fontEntry(font), QString(ch)), narrow);
}

int MeasureTextWidth(const TFont& font, const QString& text, bool narrow)
{
    if (!haveFontSystem())
        return 0;
    return roundedWidth(measuredWidth(*fontEntry(font), text), narrow);
}

int MeasureFontPadding(const TFont& font)
{
    if (!haveFontSystem())
        return 0;
    const auto entry = fontEntry(font);
    const double plain = measuredWidth(*entry, QStringLiteral("A"));
    return roundEven(plain + 2 * PaddingPerEnd * entry->em) - roundEven(plain);
}

int MeasureStyledTextWidth(const QString& text, const TNewFontDialog& style, int spacing, bool narrow)
{
    int w = 2 * style.BorderSize() + style.ShadowSize() + spacing * (int(text.size()) - 1);
    for (const QChar ch : text)
        w += MeasureCharWidth(style.Font(), ch, narrow);
    return w;
}

void DrawCharBackground(const QRect& cell, TBitmap32& target, const TNewFontDialog& style, QPoint origin, bool hatch)
{
    if (target.Empty())
        return;
    QImage canvas = target.AsQImage();
    QPainter p(&canvas);
    paintBackground(p, cell, style, origin, hatch);
}

void DrawCharBackground(const QRect& cell, QPainter& target, const TNewFontDialog& style, QPoint origin, bool hatch)
{
    if (target.isActive())
        paintBackground(target, cell, style, origin, hatch);
}

void DrawCharBorder(const QRect& cell, QChar ch, TBitmap32& target, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    cellPass(GlyphPass::Border, cell, ch, target, narrow, origin, style);
}

void DrawCharBorder(const QRect& cell, QChar ch, QPainter& target, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    cellPass(GlyphPass::Border, cell, ch, target, narrow, origin, style);
}

void DrawCharShadow(const QRect& cell, QChar ch, TBitmap32& target, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    cellPass(GlyphPass::Shadow, cell, ch, target, narrow, origin, style);
}

void DrawCharShadow(const QRect& cell, QChar ch, QPainter& target, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    cellPass(GlyphPass::Shadow, cell, ch, target, narrow, origin, style);
}

void DrawCharForeground(const QRect& cell, QChar ch, TBitmap32& target, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    cellPass(GlyphPass::Foreground, cell, ch, target, narrow, origin, style);
}

void DrawCharForeground(const QRect& cell, QChar ch, QPainter& target, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    cellPass(GlyphPass::Foreground, cell, ch, target, narrow, origin, style);
}

void DrawCharBackgroundOnDC(const QRect& cell, QPaintDevice* dc, const TNewFontDialog& style, QPoint origin)
{
    if (!dc)
        return;
    QPainter p(dc);
    DrawCharBackground(cell, p, style, origin, false);
}

void DrawCharBorderOnDC(const QRect& cell, QChar ch, QPaintDevice* dc, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    if (!dc)
        return;
    QPainter p(dc);
    DrawCharBorder(cell, ch, p, narrow, origin, style);
}

void DrawCharShadowOnDC(const QRect& cell, QChar ch, QPaintDevice* dc, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    if (!dc)
        return;
    QPainter p(dc);
    DrawCharShadow(cell, ch, p, narrow, origin, style);
}

void DrawCharForegroundOnDC(const QRect& cell, QChar ch, QPaintDevice* dc, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    if (!dc)
        return;
    QPainter p(dc);
    DrawCharForeground(cell, ch, p, narrow, origin, style);
}

void DrawCharBackgroundOnBitmap32(const QRect& cell, TBitmap32* bitmap, const TNewFontDialog& style)
{
    if (bitmap)
        DrawCharBackground(cell, *bitmap, style, QPoint(), false);
}

void DrawCharBorderOnBitmap32(const QRect& cell, QChar ch, TBitmap32* bitmap, bool narrow, const TNewFontDialog& style)
{
    if (bitmap)
        DrawCharBorder(cell, ch, *bitmap, narrow, QPoint(), style);
}

void DrawCharShadowOnBitmap32(const QRect& cell, QChar ch, TBitmap32* bitmap, bool narrow, const TNewFontDialog& style)
{
    if (bitmap)
        DrawCharShadow(cell, ch, *bitmap, narrow, QPoint(), style);
}

void DrawCharForegroundOnBitmap32(const QRect& cell, QChar ch, TBitmap32* bitmap, bool narrow,
    const TNewFontDialog& style)
{
    if (bitmap)
        DrawCharForeground(cell, ch, *bitmap, narrow, QPoint(), style);
}

void DrawCharBackgroundOnBitmap(const QRect& cell, QImage* bitmap, const TNewFontDialog& style, QPoint origin)
{
    if (bitmap && !bitmap->isNull())
        DrawCharBackgroundOnDC(cell, bitmap, style, origin);
}

void DrawCharBorderOnBitmap(const QRect& cell, QChar ch, QImage* bitmap, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    if (bitmap && !bitmap->isNull())
        DrawCharBorderOnDC(cell, ch, bitmap, narrow, origin, style);
}

void DrawCharShadowOnBitmap(const QRect& cell, QChar ch, QImage* bitmap, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    if (bitmap && !bitmap->isNull())
        DrawCharShadowOnDC(cell, ch, bitmap, narrow, origin, style);
}

void DrawCharForegroundOnBitmap(const QRect& cell, QChar ch, QImage* bitmap, bool narrow, QPoint origin,
    const TNewFontDialog& style)
{
    if (bitmap && !bitmap->isNull())
        DrawCharForegroundOnDC(cell, ch, bitmap, narrow, origin, style);
}

void DrawCharBorderAtX(int y, int lineHeight, QChar ch, bool narrow, const TNewFontDialog& style, TBitmap32* bitmap,
    double x)
{
    if (bitmap)
        drawPass(*bitmap, ch, style, lineSpec(GlyphPass::Border, style, lineHeight, y), narrow, x, y);
}

void DrawCharShadowAtX(int y, int lineHeight, QChar ch, bool narrow, const TNewFontDialog& style, TBitmap32* bitmap,
    double x)
{
    if (bitmap)
        drawPass(*bitmap, ch, style, lineSpec(GlyphPass::Shadow, style, lineHeight, y), narrow, x, y);
}

void DrawCharForegroundAtX(int y, int lineHeight, QChar ch, bool narrow, const TNewFontDialog& style,
    TBitmap32* bitmap, double x)
{
    if (bitmap)
        drawPass(*bitmap, ch, style, lineSpec(GlyphPass::Foreground, style, lineHeight, y), narrow, x, y);
}

void DrawStyledText(const QRect& cell, const QString& text, TBitmap32* bitmap, bool narrow, int alignment, int spacing,
    const TNewFontDialog& style)
{
    if (!bitmap)
        return;
    const int width = MeasureStyledTextWidth(text, style, spacing, narrow);
    int start = cell.left();
    if (alignment == 1)
        start = cell.left() + (cell.right() - cell.left() + 1 - width) / 2;
    else if (alignment == 2)
        start = cell.right() - width - 1;
    start += style.BorderSize();

    int x = start;
    for (const QChar ch : text) {
        const QRect at(QPoint(x, cell.top()), QPoint(cell.right(), cell.bottom()));
        DrawCharShadowOnBitmap32(at, ch, bitmap, narrow, style);
        DrawCharBorderOnBitmap32(at, ch, bitmap, narrow, style);
        x += spacing + MeasureCharWidth(style.Font(), ch, narrow);
    }
    // Faces last, so no neighbour's border or shadow covers a face.
    x = start;
    for (const QChar ch : text) {
        const QRect at(QPoint(x, cell.top()), QPoint(cell.right(), cell.bottom()));
        DrawCharForegroundOnBitmap32(at, ch, bitmap, narrow, style);
        x += spacing + MeasureCharWidth(style.Font(), ch, narrow);
    }
}
