// Rasterised glyph passes, kept between frames. Crawls, rolls and clocks draw every character of
// a line on every frame; turning outlines into pixels each time costs a whole frame period, so
// each pass of one character in one style (at one sixteenth-pixel phase) is rendered once into a
// small image and afterwards only blended into place. Shared by every thread of the process;
// bounded in bytes, least recently used entries go first.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

enum class GlyphPass : std::uint8_t { Border, Shadow, Foreground };
// Bitmap32 entries hold straight-alpha pixels merged into TBitmap32 rows; Painter entries hold
// premultiplied pixels drawn by a QPainter.
enum class GlyphTarget : std::uint8_t { Bitmap32, Painter };

// Horizontal positions are rendered at multiples of 1 / GlyphPhases of a pixel.
constexpr int GlyphPhases = 16;

struct GlyphKey {
    QByteArray style;          // the style record: font, colours, sizes, attributes
    char16_t ch = 0;
    GlyphPass pass = GlyphPass::Foreground;
    GlyphTarget target = GlyphTarget::Bitmap32;
    bool narrow = false;
    std::uint8_t phase = 0;    // sub-pixel x, 0 .. GlyphPhases - 1
    int outlineTop = 0;        // outline's layout top below the reference point
    int bandTop = 0;           // gradient band, relative to the reference point
    int bandHeight = 0;

    bool operator==(const GlyphKey& o) const
    {
        return ch == o.ch && pass == o.pass && target == o.target && narrow == o.narrow && phase == o.phase
            && outlineTop == o.outlineTop && bandTop == o.bandTop && bandHeight == o.bandHeight && style == o.style;
    }
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const;
};

// One rendered pass: image (null when the pass draws nothing) whose top-left lies at offset from
// the reference point (the integer part of the glyph's x, the cell's or line's y).
struct GlyphImage {
    QImage image;
    QPoint offset;
    std::size_t bytes() const { return std::size_t(image.sizeInBytes()) + sizeof(GlyphImage) + 64; }
};

class GlyphCache {
public:
    static constexpr std::size_t DefaultCapacity = 96u << 20;

    static GlyphCache& instance();

    GlyphCache() = default;
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The entry, marked as just used; null when absent.
    std::shared_ptr<const GlyphImage> find(const GlyphKey& key);
    // Stores an entry (replacing one of the same key) and drops the least recently used ones
    // beyond the capacity. An entry larger than the whole capacity is not kept.
    void insert(const GlyphKey& key, std::shared_ptr<const GlyphImage> glyph);
    void clear();

    void setCapacity(std::size_t bytes);
    std::size_t capacity() const;
    std::size_t bytesUsed() const;
    std::size_t count() const;

    // Off: every pass is drawn straight from its outline onto the target.
    void setEnabled(bool on);
    bool enabled() const;

private:
    struct Entry {
        GlyphKey key;
        std::shared_ptr<const GlyphImage> glyph;
        std::size_t bytes = 0;
    };
    using List = std::list<Entry>;
    void trim();

    mutable std::mutex mutex_;
    List order_;   // most recently used first
    std::unordered_map<GlyphKey, List::iterator, GlyphKeyHash> index_;
    std::size_t capacity_ = DefaultCapacity;
    std::size_t used_ = 0;
    std::atomic<bool> enabled_ {true};
};
