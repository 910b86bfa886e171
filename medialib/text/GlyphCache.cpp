/*
 * Keeps rendered glyph passes in one process-wide store, bounded in bytes, that drops the least
 * recently used first. A list holds the entries in order of use, and a map points each key at its
 * list node. find moves a node to the front, insert adds at the front, and trim evicts from the
 * back until used_ fits capacity_. One mutex guards the list, the map and the count, while the
 * enabled flag is an atomic read without the lock.
 */
#include "medialib/text/GlyphCache.h"

#include <QHash>

std::size_t GlyphKeyHash::operator()(const GlyphKey& k) const
{
    std::size_t h = qHash(k.style);
    // Packs the small fields into one 64-bit word: ch at bit 0, pass at 16, target at 20, narrow
    // at 24 and phase at 32.
    const std::uint64_t small = std::uint64_t(k.ch) | std::uint64_t(k.pass) << 16 | std::uint64_t(k.target) << 20
        | std::uint64_t(k.narrow) << 24 | std::uint64_t(k.phase) << 32;
    h = qHashMulti(h, small, k.outlineTop, k.bandTop, k.bandHeight);
    return h;
}

GlyphCache& GlyphCache::instance()
{
    static GlyphCache cache;
    return cache;
}

std::shared_ptr<const GlyphImage> GlyphCache::find(const GlyphKey& key)
{
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->glyph;
}

void GlyphCache::insert(const GlyphKey& key, std::shared_ptr<const GlyphImage> glyph)
{
    if (!glyph)
        return;
    const std::size_t bytes = glyph->bytes();
    std::lock_guard lock(mutex_);
    if (const auto it = index_.find(key); it != index_.end()) {
        used_ -= it->second->bytes;
        order_.erase(it->second);
        index_.erase(it);
    }
    // The old entry is already gone by this point, so an oversized replacement leaves the key
    // absent.
    if (bytes > capacity_)
        return;
    order_.push_front(Entry {key, std::move(glyph), bytes});
    index_.emplace(key, order_.begin());
    used_ += bytes;
    trim();
}

void GlyphCache::clear()
{
    std::lock_guard lock(mutex_);
    index_.clear();
    order_.clear();
    used_ = 0;
}

void GlyphCache::setCapacity(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    capacity_ = bytes;
    trim();
}

std::size_t GlyphCache::capacity() const
{
    std::lock_guard lock(mutex_);
    return capacity_;
}

std::size_t GlyphCache::bytesUsed() const
{
    std::lock_guard lock(mutex_);
    return used_;
}

std::size_t GlyphCache::count() const
{
    std::lock_guard lock(mutex_);
    return index_.size();
}

void GlyphCache::setEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }

bool GlyphCache::enabled() const { return enabled_.load(std::memory_order_relaxed); }

void GlyphCache::trim()
{
    while (used_ > capacity_ && !order_.empty()) {
        const Entry& last = order_.back();
        used_ -= last.bytes;
        index_.erase(last.key);
        order_.pop_back();
    }
}
