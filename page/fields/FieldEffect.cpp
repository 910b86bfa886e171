/*
 * Turns a field's in and out effect plus a speed into frame counts and per-field drawing steps,
 * and draws those steps. The Effects table is the single map between each effect, its dialog name
 * and its family, and every lookup and name list is built from it. Durations and steps use the
 * value that FieldEffectSpeed gives for the stored speed. First-field steps use twice the frame
 * index, and second-field steps sit half a step further. DrawFieldEffectStep then copies or fades
 * the picture into a cleared target on the chosen row set, and SecondFieldFirstRow chooses that
 * set for the odd output lines.
 */
#include "page/fields/FieldEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// family decides how a duration is computed, both by enum and by name.
struct NamedEffect {
    FieldEffect effect;
    const char* name;
    FieldEffectFamily family;
};

using F = FieldEffectFamily;

// Dialog order; "Off" is listed only for the out effects, "TeleType" only for the in effects.
constexpr NamedEffect Effects[] = {
    {FieldEffect::Cut, "Cut", F::Plain},
    {FieldEffect::Off, "Off", F::Plain},
    {FieldEffect::Mixing, "Mixing", F::Fade},
    {FieldEffect::TeleType, "TeleType", F::Type},
    {FieldEffect::CrawlLeft, "Crawl Left", F::Crawl},
    {FieldEffect::CrawlRight, "Crawl Right", F::Crawl},
    {FieldEffect::RollUp, "Roll Up", F::Roll},
    {FieldEffect::RollDown, "Roll Down", F::Roll},
    {FieldEffect::WipeLeft, "Wipe Left", F::Band},
    {FieldEffect::WipeRight, "Wipe Right", F::Band},
    {FieldEffect::WipeUp, "Wipe Up", F::Band},
    {FieldEffect::WipeDown, "Wipe Down", F::Band},
    {FieldEffect::SplitHorizontalOut, "Split Horizontal Out", F::Band},
    {FieldEffect::SplitHorizontalIn, "Split Horizontal In", F::Band},
    {FieldEffect::SplitVerticalOut, "Split Vertical Out", F::Band},
    {FieldEffect::SplitVerticalIn, "Split Vertical In", F::Band},
};

// Nearest whole number, halves to even (the default rounding mode).
std::int64_t roundEven(double v)
{
    return std::int64_t(std::nearbyint(v));
}

// a x b, saturated: the comparisons below only need to know that a product is large. Stored
// speeds reach 2^31 and a frame count drives the step, so a plain product could wrap.
std::int64_t product(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    // Any overflow returns the largest int64, so a "moved < W" test then fails as if the motion
    // had finished.
    if (__builtin_mul_overflow(a, b, &r))
        return std::numeric_limits<std::int64_t>::max();
    return r;
}

// share x of whole, rounded: the part of a W or H that step x of span reveals or keeps.
int partOf(std::int64_t x, std::int64_t span, int whole)
{
    // Example: x 3 of span 10 on a whole of 720 gives 216. The clamp keeps x past span, or below
    // 0, inside 0..whole.
    const std::int64_t v = roundEven(double(x) * double(whole) / double(span));
    return int(std::clamp<std::int64_t>(v, 0, whole));
}

FieldEffectStep fade(std::int64_t factor)
{
    FieldEffectStep s;
    s.kind = FieldEffectStep::Fade;
    // 256 leaves alpha unchanged in DrawFieldEffectStep, because (a x 256) shr 8 = a.
    s.Factor = int(std::clamp<std::int64_t>(factor, 0, 256));
    return s;
}

FieldEffectStep move(std::int64_t x, std::int64_t y)
{
    FieldEffectStep s;
    s.kind = FieldEffectStep::Move;
    s.Offset = QPoint(int(x), int(y));
    return s;
}

FieldEffectStep columns(int H, int from, int to, int from2 = 0, int to2 = 0)
{
    FieldEffectStep s;
    s.kind = FieldEffectStep::Reveal;
    // A band whose end is before its start gets width 0. The default second band is empty, so
    // copyClipped skips it.
    s.Bands[0] = QRect(from, 0, std::max(0, to - from), H);
    s.Bands[1] = QRect(from2, 0, std::max(0, to2 - from2), H);
    return s;
}

FieldEffectStep rows(int W, int from, int to, int from2 = 0, int to2 = 0)
{
    FieldEffectStep s;
    s.kind = FieldEffectStep::Reveal;
    s.Bands[0] = QRect(0, from, W, std::max(0, to - from));
    s.Bands[1] = QRect(0, from2, W, std::max(0, to2 - from2));
    return s;
}

// A centred band of f out of whole, and the two edge bands of f div 2 each.
FieldEffectStep centred(bool horizontal, int W, int H, int f)
{
    const int whole = horizontal ? W : H;
    // Example: W 720 and f 200 give columns 260 to 460.
    const int from = (whole - f) / 2;
    return horizontal ? columns(H, from, from + f) : rows(W, from, from + f);
}

FieldEffectStep edges(bool horizontal, int W, int H, int f)
{
    const int whole = horizontal ? W : H;
    // Example: f 200 on W 720 gives 0..100 and 620..720. An odd f loses one pixel to the division.
    const int half = f / 2;
    return horizontal ? columns(H, 0, half, whole - half, whole) : rows(W, 0, half, whole - half, whole);
}


// Wipes and splits: the revealed part of the picture at step x of span frames.
FieldEffectStep inBands(FieldEffect e, std::int64_t x, std::int64_t span, int W, int H)
{
    switch (e) {
    // Wipe Left grows from the right edge. For example, partOf 216 on W 720 reveals columns 504 to
    // 720.
    case FieldEffect::WipeLeft: return columns(H, W - partOf(x, span, W), W);
    case FieldEffect::WipeRight: return columns(H, 0, partOf(x, span, W));
    case FieldEffect::WipeUp: return rows(W, H - partOf(x, span, H), H);
    case FieldEffect::WipeDown: return rows(W, 0, partOf(x, span, H));
    case FieldEffect::SplitHorizontalOut: return centred(true, W, H, partOf(x, span, W));
    case FieldEffect::SplitHorizontalIn: return edges(true, W, H, partOf(x, span, W));
    case FieldEffect::SplitVerticalOut: return centred(false, W, H, partOf(x, span, H));
    case FieldEffect::SplitVerticalIn: return edges(false, W, H, partOf(x, span, H));
    default: return {};
    }
}

// Wipes and splits: the kept part at step x of span frames of the out effect. Splits keep the
// same shape they reveal going in, so "Out" opens from the middle and "In" closes from the edges.
FieldEffectStep outBands(FieldEffect e, std::int64_t x, std::int64_t span, int W, int H)
{
    switch (e) {
    // Going out, a wipe keeps the part opposite to where it grew. Wipe Left keeps the left share
    // that span - x leaves.
    case FieldEffect::WipeLeft: return columns(H, 0, partOf(span - x, span, W));
    case FieldEffect::WipeRight: return columns(H, partOf(x, span, W), W);
    case FieldEffect::WipeUp: return rows(W, 0, partOf(span - x, span, H));
    case FieldEffect::WipeDown: return rows(W, partOf(x, span, H), H);
    // The centre is cleared as x rises, so the kept edges shrink toward the sides.
    case FieldEffect::SplitHorizontalOut: return edges(true, W, H, W - partOf(x, span, W));
    case FieldEffect::SplitHorizontalIn: return centred(true, W, H, W - partOf(x, span, W));
    case FieldEffect::SplitVerticalOut: return edges(false, W, H, H - partOf(x, span, H));
    case FieldEffect::SplitVerticalIn: return centred(false, W, H, H - partOf(x, span, H));
    default: return {};
    }
}

bool isBandEffect(FieldEffect e) { return FieldEffectFamilyOf(e) == F::Band; }

// The rows firstRow, firstRow + 2, ... (or every row) of a drawing.
struct RowSet {
    int first = 0;
    int step = 1;
    // The first row of the set at or after row.
    int from(int row) const
    {
        // Example: first 1, step 2, row 4 gives 1 + (3 + 1) / 2 x 2 = 5.
        if (step == 1 || row <= first)
            return std::max(row, first);
        return first + (row - first + step - 1) / step * step;
    }
};

// Copies src's pixels that land inside dst when src's top-left sits at (x, y) and only the area
// clip (in dst's coordinates) is written. The target is cleared, so a copy is what laying the
// picture over it gives, without the line blend's second pass over the alpha.
void copyClipped(const TBitmap32& src, int x, int y, const QRect& clip, TBitmap32& dst, RowSet rows)
{
    // The area is the clip, within the target, within the picture placed at (x, y). An offset that
    // pushes the picture fully off the target copies nothing.
    const QRect area = clip.intersected(dst.BoundsRect()).intersected(QRect(x, y, src.Width(), src.Height()));
    if (area.isEmpty())
        return;
    const std::size_t bytes = std::size_t(area.width()) * sizeof(Color32);
    // Source pixels are read relative to the placement. For example, with x = -100 the target's
    // column 0 takes the picture's column 100.
    for (int row = rows.from(area.top()); row <= area.bottom(); row += rows.step)
        std::memcpy(dst.ScanLine(row) + area.left(), src.ScanLine(row - y) + (area.left() - x), bytes);
}

} // namespace

// An effect missing from the table counts as Plain.
FieldEffectFamily FieldEffectFamilyOf(FieldEffect effect)
{
    for (const NamedEffect& e : Effects)
        if (e.effect == effect)
            return e.family;
    return F::Plain;
}

FieldEffectFamily FieldEffectFamilyOf(const QByteArray& name)
{
    for (const NamedEffect& e : Effects)
        if (name == e.name)
            return e.family;
    return F::Plain;
}

QByteArray FieldEffectName(FieldEffect effect)
{
    for (const NamedEffect& e : Effects)
        if (e.effect == effect)
            return e.name;
    // Unknown values are named "Cut".
    return "Cut";
}

const QList<QByteArray>& FieldInEffectNames()
{
    // Built once and then shared. It follows table order without "Off", so TeleType stays in.
    static const QList<QByteArray> names = [] {
        QList<QByteArray> list;
        for (const NamedEffect& e : Effects)
            if (e.effect != FieldEffect::Off)
                list << e.name;
        return list;
    }();
    return names;
}

const QList<QByteArray>& FieldOutEffectNames()
{
    static const QList<QByteArray> names = [] {
        // "Off" and "Cut" lead the out list, and TeleType is left out of it.
        QList<QByteArray> list {"Off", "Cut"};
        for (const NamedEffect& e : Effects)
            if (e.effect != FieldEffect::Off && e.effect != FieldEffect::Cut && e.effect != FieldEffect::TeleType)
                list << e.name;
        return list;
    }();
    return names;
}

FieldEffect FieldInEffect(const QByteArray& name)
{
    for (const NamedEffect& e : Effects)
        if (name == e.name && e.effect != FieldEffect::Off)
            return e.effect;
    // "Off" and unknown names fall back to Cut for an in effect.
    return FieldEffect::Cut;
}

FieldEffect FieldOutEffect(const QByteArray& name)
{
    for (const NamedEffect& e : Effects)
        if (name == e.name && e.effect != FieldEffect::TeleType)
            return e.effect;
    // "TeleType" and unknown names fall back to Off for an out effect.
    return FieldEffect::Off;
}

std::int64_t FieldInDuration(FieldEffect effect, std::int32_t speed, int W, int H, std::int64_t chars)
{
    const std::int64_t p = FieldEffectSpeed(speed);
    switch (FieldEffectFamilyOf(effect)) {
    case F::Fade:
    case F::Band: return p;
    case F::Type: return product(p, std::max<std::int64_t>(0, chars));
    // A crawl moves 2p pixels a frame, so it lasts W / 2p frames, rounded. For example, W 720 and
    // p 4 give 90.
    case F::Crawl: return std::max<std::int64_t>(0, roundEven(double(W) / double(2 * p)));
    case F::Roll: return std::max<std::int64_t>(0, roundEven(double(H) / double(2 * p)));
    case F::Plain: return 0;
    }
    // Reached only for a family value outside the enum's listed cases.
    return 0;
}

std::int64_t FieldOutDuration(FieldEffect effect, std::int32_t speed, int W, int H)
{
    switch (effect) {
    // Cut takes one frame to go out, while Off and TeleType take none. Every other effect lasts as
    // long going out as coming in.
    case FieldEffect::Cut: return 1;
    case FieldEffect::Off:
    case FieldEffect::TeleType: return 0;
    default: return FieldInDuration(effect, speed, W, H, 0);
    }
}

std::int64_t EffectDuration(const QByteArray& name, std::int32_t speed, int W, int H, std::int64_t chars)
{
    const std::int64_t p = FieldEffectSpeed(speed);
    switch (FieldEffectFamilyOf(name)) {
    case F::Fade:
    case F::Band: return p;
    // By name, integer division truncates where FieldInDuration rounds. For example, W 726 and p 4
    // give 90 here but 91 there.
    case F::Crawl: return std::max(0, W) / (2 * p);
    case F::Roll: return std::max(0, H) / (2 * p);
    case F::Type: return product(p, std::max<std::int64_t>(0, chars));
    case F::Plain: return 0;
    }
    return 0;
}

FieldEffectStep FieldInStep(FieldEffect effect, std::int64_t k, std::int32_t speed, int W, int H)
{
    const std::int64_t p = FieldEffectSpeed(speed);
    // Each frame is two fields of p pixels each, so frame k has moved 2k x p.
    const std::int64_t moved = product(2 * k, p);
    switch (effect) {
    // Example: k 2 and p 8 give 64. fade clamps anything past k = p to 256.
    case FieldEffect::Mixing: return fade(roundEven(256.0 * double(k) / double(p)));
    case FieldEffect::TeleType: {
        FieldEffectStep s;
        s.kind = FieldEffectStep::Type;
        // One more character every p frames. For example, with p 3, frames 0..2 show 1 character
        // and frame 3 shows 2.
        s.Chars = std::int32_t(std::clamp<std::int64_t>(k / p + 1, 0, std::numeric_limits<std::int32_t>::max()));
        return s;
    }
    // The picture starts W to the right and slides toward 0. For example, W 720, p 4 and k 10 put
    // it at 640. Once it arrives, a default step is returned.
    case FieldEffect::CrawlLeft: return moved < W ? move(W - moved, 0) : FieldEffectStep {};
    case FieldEffect::CrawlRight: return moved < W ? move(moved - W, 0) : FieldEffectStep {};
    case FieldEffect::RollUp: return moved < H ? move(0, H - moved) : FieldEffectStep {};
    case FieldEffect::RollDown: return moved < H ? move(0, moved - H) : FieldEffectStep {};
    default: return isBandEffect(effect) ? inBands(effect, k, p, W, H) : FieldEffectStep {};
    }
}

FieldEffectStep FieldInSecondField(FieldEffect effect, std::int64_t k, std::int32_t speed, int W, int H)
{
    const std::int64_t p = FieldEffectSpeed(speed);
    const std::int64_t moved = product(2 * k + 1, p);   // half a step further
    switch (effect) {
    case FieldEffect::Mixing: {
        // This is the midpoint between frames k and k + 1. A factor above 255 means the mix has
        // finished.
        const std::int64_t factor = roundEven((256.0 * double(k) + 128.0) / double(p));
        return factor <= 255 ? fade(factor) : FieldEffectStep {};
    }
    case FieldEffect::CrawlLeft: return moved < W ? move(W - moved, 0) : FieldEffectStep {};
    case FieldEffect::CrawlRight: return moved < W ? move(moved - W, 0) : FieldEffectStep {};
    case FieldEffect::RollUp: return moved < H ? move(0, H - moved) : FieldEffectStep {};
    case FieldEffect::RollDown: return moved < H ? move(0, moved - H) : FieldEffectStep {};
    // TeleType and the Plain effects fall through here, and every field shows the same step for
    // them.
    default:
        // Wipes and splits show the whole next step.
        return isBandEffect(effect) && p >= k + 1 ? inBands(effect, k + 1, p, W, H) : FieldEffectStep {};
    }
}

FieldEffectStep FieldOutStep(FieldEffect effect, std::int64_t j, std::int32_t speed, int W, int H)
{
    const std::int64_t q = FieldEffectSpeed(speed);
    const std::int64_t moved = product(2 * j, q);
    switch (effect) {
    case FieldEffect::Mixing:
        // Frame 0 already scales alpha by 255, not 256. The fade reaches 0 at j = q and returns a
        // default step after that.
        return j > q ? FieldEffectStep {} : fade(255 - std::min<std::int64_t>(255, roundEven(256.0 * double(j) / double(q))));
    // The picture leaves from its resting place, so the offset grows from 0 toward minus W.
    case FieldEffect::CrawlLeft: return moved > W ? FieldEffectStep {} : move(-moved, 0);
    case FieldEffect::CrawlRight: return moved >= W ? FieldEffectStep {} : move(moved, 0);
    case FieldEffect::RollUp: return moved >= H ? FieldEffectStep {} : move(0, -moved);
    case FieldEffect::RollDown: return moved > H ? FieldEffectStep {} : move(0, moved);
    default: return isBandEffect(effect) && j <= q ? outBands(effect, j, q, W, H) : FieldEffectStep {};
    }
}

FieldEffectStep FieldOutSecondField(FieldEffect effect, std::int64_t j, std::int32_t speed, int W, int H)
{
    const std::int64_t q = FieldEffectSpeed(speed);
    const std::int64_t moved = product(2 * j + 1, q);
    switch (effect) {
    case FieldEffect::Mixing: {
        const std::int64_t r = roundEven((256.0 * double(j) + 128.0) / double(q));
        return r <= 255 ? fade(255 - r) : FieldEffectStep {};
    }
    case FieldEffect::CrawlLeft: return moved <= W ? move(-moved, 0) : FieldEffectStep {};
    case FieldEffect::CrawlRight: return moved < W ? move(moved, 0) : FieldEffectStep {};
    case FieldEffect::RollUp: return moved < H ? move(0, -moved) : FieldEffectStep {};
    case FieldEffect::RollDown: return moved <= H ? move(0, moved) : FieldEffectStep {};
    default: return isBandEffect(effect) && q >= j + 1 ? outBands(effect, j + 1, q, W, H) : FieldEffectStep {};
    }
}

void DrawFieldEffectStep(const FieldEffectStep& step, const TBitmap32& picture, TBitmap32& target, int firstRow,
    int rowStep)
{
    // A negative first row is raised to 0 and a step below 1 to 1, so rows.from never loops
    // backwards.
    const RowSet rows {std::max(0, firstRow), std::max(1, rowStep)};
    switch (step.kind) {
    case FieldEffectStep::Fade: {
        // Only the alpha byte is scaled (alpha x factor shr 8); the colours stay as they are.
        const int height = std::min(picture.Height(), target.Height());
        const int width = std::min(picture.Width(), target.Width());
        const Color32 factor = Color32(step.Factor);
        for (int y = rows.from(0); y < height; y += rows.step) {
            const Color32* s = picture.ScanLine(y);
            Color32* d = target.ScanLine(y);
            for (int x = 0; x < width; ++x) {
                const Color32 c = s[x];
                // Example: alpha 200 with factor 128 gives 100, and the colour bytes are kept as
                // they are. Only rows in the set are written, over the width the two bitmaps
                // share.
                d[x] = (c & 0x00FFFFFFu) | ((((c >> 24) * factor) >> 8) << 24);
            }
        }
        break;
    }
    case FieldEffectStep::Move:
        // The whole target is the clip, and the offset places the picture before clipping.
        copyClipped(picture, step.Offset.x(), step.Offset.y(), target.BoundsRect(), target, rows);
        break;
    case FieldEffectStep::Reveal:
        // Both bands sit at the picture's own coordinates, and an empty second band copies
        // nothing.
        for (const QRect& band : step.Bands)
            copyClipped(picture, 0, 0, band, target, rows);
        break;
    default: break;
    }
}

int SecondFieldFirstRow(int objectTop)
{
    // Row r lies on output line objectTop + r; the second field is the odd lines.
    return (std::int64_t(objectTop) & 1) ? 0 : 1;
}
