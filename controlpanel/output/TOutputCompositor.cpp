#include "controlpanel/output/TOutputCompositor.h"

#include "controlpanel/output/CompositeKernels.h"
#include "controlpanel/output/TDecklinkDevice.h"
#include "medialib/layers/LayerFade.h"
#include "medialib/layers/TMemoryLayer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <vector>

namespace L = LayerLayout;

namespace {

constexpr int MaxRowPixels = L::FrameWidth;

} // namespace

// What one frame composites, read from the control blocks once before any row is written, so
// every band of the frame sees the same layers, slots and levels.
struct TOutputCompositor::Plan {
    struct Source {
        const std::uint8_t* pixels = nullptr;   // the slot on show
        int width = 0;                          // clipped to the output
        int height = 0;
        bool toOutput = false;
        bool leveled = false;
        std::uint8_t evenLevel = 255;
        std::uint8_t oddLevel = 255;
    };
    std::array<Source, LayerCount> sources;
    int count = 0;
    int firstOutput = -1;        // the source copied, not laid over, into the output
    bool preview = false;        // the view gets its own composite of every source
    std::uint32_t* output = nullptr;
    std::uint32_t* view = nullptr;
    int width = 0;
    int height = 0;
};

// Whether two plans composite the same layers the same way, from the same slots when sameSlots
// (the output's pointers aside).
bool TOutputCompositor::samePicture(const Plan& a, const Plan& b, bool sameSlots)
{
    if (a.count != b.count || a.firstOutput != b.firstOutput || a.preview != b.preview)
        return false;
    for (int i = 0; i < a.count; ++i) {
        const auto& x = a.sources[std::size_t(i)];
        const auto& y = b.sources[std::size_t(i)];
        if ((sameSlots && x.pixels != y.pixels) || x.width != y.width || x.height != y.height || x.toOutput != y.toOutput
            || x.leveled != y.leveled || (x.leveled && (x.evenLevel != y.evenLevel || x.oddLevel != y.oddLevel)))
            return false;
    }
    return true;
}

// One band's working rows: a layer row with its level applied, and the output and preview rows
// being built, all small enough to stay in the cache.
struct TOutputCompositor::Rows {
    std::vector<std::uint32_t> level;
    std::vector<std::uint32_t> output;
    std::vector<std::uint32_t> preview;
    void reserve(int width)
    {
        const std::size_t n = std::size_t(std::max(width, MaxRowPixels));
        if (output.size() < n) {
            level.resize(n);
            output.resize(n);
            preview.resize(n);
        }
    }
};

// Helper threads for the row bands: each waits for a new frame number, renders its band and
// counts itself done. The caller renders band 0 and waits for the rest.
struct TOutputCompositor::Workers {
    std::mutex mutex;
    std::condition_variable start;
    std::condition_variable done;
    std::uint64_t frame = 0;
    int pending = 0;
    bool stop = false;
    int bands = 1;
    std::vector<std::thread> threads;
    std::vector<Rows> rows;   // one per band
};

TOutputCompositor::TOutputCompositor(int Threads)
    : plan_(std::make_unique<Plan>())
    , workers_(std::make_unique<Workers>())
{
    Workers& w = *workers_;
    w.bands = std::clamp(Threads, 1, 16);
    w.rows.resize(std::size_t(w.bands));
    for (Rows& rows : w.rows)
        rows.reserve(MaxRowPixels);
    for (int band = 1; band < w.bands; ++band) {
        w.threads.emplace_back([this, band] {
            Workers& w = *workers_;
            std::uint64_t seen = 0;
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(w.mutex);
                    w.start.wait(lock, [&] { return w.stop || w.frame != seen; });
                    if (w.stop)
                        return;
                    seen = w.frame;
                }
                const Plan& plan = *plan_;
                renderRows(plan, plan.height * band / w.bands, plan.height * (band + 1) / w.bands,
                           w.rows[std::size_t(band)]);
                {
                    std::lock_guard<std::mutex> lock(w.mutex);
                    --w.pending;
                }
                w.done.notify_one();
            }
        });
    }
}

TOutputCompositor::~TOutputCompositor()
{
    {
        std::lock_guard<std::mutex> lock(workers_->mutex);
        workers_->stop = true;
    }
    workers_->start.notify_all();
    for (std::thread& t : workers_->threads)
        t.join();
}

void TOutputCompositor::SetLayers(const std::array<TMemoryLayer*, LayerCount>& Layers)
{
    layers_ = Layers;
}

void TOutputCompositor::RenderOutputFrame(TDecklinkDevice* Device, std::uint8_t* Buffer)
{
    if (!Device)
        return;
    // The size is the open frames', never the selection's: the setup dialog changes the
    // selection on the GUI thread while this runs on the card's, and the frame keeps its size
    // until the card is reopened. The device clears the frame after this returns when the
    // output is disabled.
    // The device's frames are written only here and cleared by the device itself.
    // The device moves or mirrors a frame's pixels after it is composited: the frame before is
    // then no longer what this one would become, and only unchanged slots tell a repeat.
    compareFrames_ = Device->TitlePosition() == 0 && Device->AlphaPosition() == 0 && !Device->Mirror();
    Device->OutputDisabled = Render(Buffer, Device->FrameWidth(), Device->FrameHeight(), Device->FrameSet());
    compareFrames_ = true;
    Device->FrameBlack = lastFrameBlack_;
    Device->FrameRepeated = lastFrameRepeated_;
}

bool TOutputCompositor::Render(std::uint8_t* Buffer, int Width, int Height, std::uint64_t FrameSet)
{
    lastFrameBlack_ = false;
    lastFrameRepeated_ = false;
    if (!Buffer || Width <= 0 || Height <= 0) {
        lastPlan_.reset();
        return false;
    }
    try {
        return composite(Buffer, Width, Height, FrameSet);
    } catch (...) {
        // Only a new view size allocates; without memory the output goes on, cleared.
        std::memset(Buffer, 0, std::size_t(Width) * std::size_t(Height) * 4);
        lastFrameBlack_ = true;
        lastFrameRepeated_ = false;
        lastPlan_.reset();
        lastBuffer_ = nullptr;
        std::lock_guard<std::mutex> lock(viewMutex_);
        writing_ = false;
        return false;
    }
}

bool TOutputCompositor::knownBlack(const std::uint8_t* Buffer) const
{
    return std::find(blackFrames_.begin(), blackFrames_.end(), Buffer) != blackFrames_.end();
}

void TOutputCompositor::rememberFrame(const std::uint8_t* Buffer, bool Black)
{
    const auto found = std::find(blackFrames_.begin(), blackFrames_.end(), Buffer);
    if (!Black) {
        if (found != blackFrames_.end())
            *found = nullptr;
        return;
    }
    if (found != blackFrames_.end())
        return;
    const auto free = std::find(blackFrames_.begin(), blackFrames_.end(), nullptr);
    // More frames than a card uses: forgetting one only costs writing it again.
    *(free != blackFrames_.end() ? free : blackFrames_.begin()) = Buffer;
}

// One output frame, step by step: the layers are consumed and planned, the plan is compared with
// the frame before, the rows are rendered (unless an idle frame is already black) and the frame's
// time is recorded.
bool TOutputCompositor::composite(std::uint8_t* Buffer, int Width, int Height, std::uint64_t FrameSet)
{
    const auto start = std::chrono::steady_clock::now();
    // A new set of frames (the output was opened again) may reuse the memory of the old one.
    if (FrameSet != frameSet_) {
        frameSet_ = FrameSet;
        blackFrames_.fill(nullptr);
    }
    lastFrameBlack_ = false;

    const bool outputDisabled = anyOutputDisabled();
    Plan& plan = *plan_;
    const bool ringMoved = consumeAndPlan(plan, Width, Height);
    const FrameRepeat repeat = checkRepeat(plan, Buffer, Width, Height, FrameSet, outputDisabled, ringMoved);

    // Nothing on air, a frame already black and both views black: the frame goes out as it is
    // and the view stays, so the window has nothing to repaint. Layers were still consumed above.
    const bool idle = plan.count == 0 && FrameSet != 0 && knownBlack(Buffer) && viewsBlack(Width, Height);
    if (idle)
        lastFrameBlack_ = true;
    else
        renderFrame(plan, Buffer, Width, Height, FrameSet, repeat);

    recordTime(start, !idle);
    frameEvent_.Set();
    return outputDisabled;
}

bool TOutputCompositor::anyOutputDisabled() const
{
    // Any layer can switch the whole output off; the view goes on showing the picture.
    for (const TMemoryLayer* layer : layers_)
        if (layer && layer->GetOutputDisabled())
            return true;
    return false;
}

bool TOutputCompositor::consumeAndPlan(Plan& plan, int Width, int Height)
{
    plan = Plan {};
    bool ringMoved = false;
    std::array<bool, LayerCount> toOutput {};
    for (int n = 0; n < LayerCount; ++n) {
        // A layer kept off the key output (enabled or not) makes the view a separate preview.
        const TMemoryLayer* layer = layers_[std::size_t(n)];
        toOutput[std::size_t(n)] = !layer || !layer->IsValid() || layer->GetAlphaOutput() != 0;
        plan.preview = plan.preview || !toOutput[std::size_t(n)];
    }

    for (int n = 0; n < LayerCount; ++n) {
        TMemoryLayer* layer = layers_[std::size_t(n)];
        if (!layer || !layer->IsValid() || !layer->GetLayerEnabled())
            continue;   // a disabled layer is never consumed: its producers' waits run out
        // Take the next slot only when it is ready; otherwise the slot on show is shown again
        // and keeps its flag, so a producer stays at most the ring's length minus one ahead.
        const bool moved = layer->TakeNextFrame() >= 0;
        if (!layer->GetOnAir())
            continue;   // consumed and discarded
        ringMoved = ringMoved || moved;
        Plan::Source& source = plan.sources[std::size_t(plan.count)];
        source.pixels = layer->FrameAddress(layer->GetReadIndex());
        // A layer whose block gives a larger picture than the output is clipped to it. One with
        // no picture at all (a width or height of 0, as a half-made or damaged block gives)
        // counts as absent: were it the first layer, its rows would neither be copied nor
        // cleared, and the layers above would be laid over whatever the rows held before.
        source.width = std::min(layer->GetWidth(), Width);
        source.height = std::min(layer->GetHeight(), Height);
        if (!source.pixels || source.width <= 0 || source.height <= 0) {
            source = Plan::Source {};
            continue;
        }
        source.toOutput = toOutput[std::size_t(n)];
        // The level is read and stepped once per frame, whether the layer goes into the output,
        // the preview or both, so a fade's speed never depends on the other layers.
        if (layer->GetLevelEnabled()) {
            source.leveled = layer->GetFieldLevels(source.evenLevel, source.oddLevel);
            layer->StepLevel();
        }
        if (source.toOutput && plan.firstOutput < 0)
            plan.firstOutput = plan.count;
        ++plan.count;
    }
    return ringMoved;
}

TOutputCompositor::FrameRepeat TOutputCompositor::checkRepeat(const Plan& plan, const std::uint8_t* Buffer, int Width,
    int Height, std::uint64_t FrameSet, bool outputDisabled, bool ringMoved)
{
    FrameRepeat repeat;
    // The same layers, slots and levels as the frame before, none of them given a new picture:
    // this frame repeats that one.
    const bool sameFrame = lastPlan_ && lastFrameSet_ == FrameSet && lastOutputDisabled_ == outputDisabled
        && lastPlan_->width == Width && lastPlan_->height == Height;
    repeat.repeated = sameFrame && !ringMoved && samePicture(*lastPlan_, plan, true);
    // A producer may write the same picture again (a clock between its seconds): with the same
    // layers composited the same way, the frame is compared with the one before, which is still
    // in the card's frame before this one (a frame of the set, so its memory is the card's).
    const std::uint8_t* before = lastBuffer_;
    if (compareFrames_ && !repeat.repeated && sameFrame && FrameSet != 0 && !plan.preview && before && before != Buffer
        && samePicture(*lastPlan_, plan, false))
        repeat.compareWith = before;
    if (!lastPlan_)
        lastPlan_ = std::make_unique<Plan>();
    *lastPlan_ = plan;
    lastPlan_->width = Width;
    lastPlan_->height = Height;
    lastFrameSet_ = FrameSet;
    lastOutputDisabled_ = outputDisabled;
    lastFrameRepeated_ = repeat.repeated;
    lastBuffer_ = FrameSet != 0 ? Buffer : nullptr;
    return repeat;
}

bool TOutputCompositor::viewsBlack(int Width, int Height)
{
    std::lock_guard<std::mutex> lock(viewMutex_);
    return viewBlack_[0] && viewBlack_[1] && views_[0].Width() == Width && views_[0].Height() == Height
        && views_[1].Width() == Width && views_[1].Height() == Height;
}

void TOutputCompositor::renderFrame(Plan& plan, std::uint8_t* Buffer, int Width, int Height, std::uint64_t FrameSet,
    const FrameRepeat& repeat)
{
    // A new size gives the view new memory once; same-size frames reuse it.
    int back = 0;
    {
        std::lock_guard<std::mutex> lock(viewMutex_);
        writing_ = true;
        back = 1 - front_;
    }
    TBitmap32& view = views_[std::size_t(back)];
    view.SetSize(Width, Height);

    plan.output = reinterpret_cast<std::uint32_t*>(Buffer);
    plan.view = view.Bits();
    plan.width = Width;
    plan.height = Height;
    renderBands(plan);

    bool repeated = repeat.repeated;
    if (repeat.compareWith) {
        repeated = std::memcmp(Buffer, repeat.compareWith, std::size_t(Width) * std::size_t(Height) * 4) == 0;
        lastFrameRepeated_ = repeated;
    }
    viewBlack_[std::size_t(back)] = plan.count == 0;
    lastFrameBlack_ = plan.count == 0;
    if (FrameSet != 0)
        rememberFrame(Buffer, plan.count == 0);
    if (repeated) {
        // The view written holds what the window already has: its number stays, nothing repaints.
        std::lock_guard<std::mutex> lock(viewMutex_);
        writing_ = false;
    } else {
        publishView();
    }
}

void TOutputCompositor::renderBands(const Plan& plan)
{
    Workers& w = *workers_;
    for (Rows& rows : w.rows)
        rows.reserve(plan.width);   // allocates only for a frame wider than any before
    if (w.bands > 1 && plan.height >= 2 * w.bands) {
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            ++w.frame;
            w.pending = w.bands - 1;
        }
        w.start.notify_all();
        renderRows(plan, 0, plan.height / w.bands, w.rows[0]);
        std::unique_lock<std::mutex> lock(w.mutex);
        w.done.wait(lock, [&] { return w.pending == 0; });
    } else {
        renderRows(plan, 0, plan.height, w.rows[0]);
    }
}

void TOutputCompositor::recordTime(std::chrono::steady_clock::time_point start, bool raiseMost)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    blendTime_.store(ms, std::memory_order_relaxed);
    if (!raiseMost)
        return;
    double most = maxBlendTime_.load(std::memory_order_relaxed);
    while (most < ms && !maxBlendTime_.compare_exchange_weak(most, ms, std::memory_order_relaxed)) {
    }
}

// Row by row, every layer in turn, into rows that stay in the cache: each slot row is read once
// and each frame row written once, as a plain copy would, and the finished rows go to the output
// and the view past the cache.
void TOutputCompositor::renderRows(const Plan& plan, int firstRow, int endRow, Rows& rows) const
{
    const ombrix::OverLineFunction over = ombrix::overLine();
    const std::size_t width = std::size_t(plan.width);
    const Plan::Source* first = plan.firstOutput >= 0 ? &plan.sources[std::size_t(plan.firstOutput)] : nullptr;
    const Plan::Source* firstPreview = plan.count > 0 ? &plan.sources[0] : nullptr;
    std::uint32_t* out = rows.output.data();
    std::uint32_t* preview = rows.preview.data();

    for (int y = firstRow; y < endRow; ++y) {
        // The slots are shared memory in 4 KB pages, where the processor's own prefetching stops
        // at every page: ask for each layer's next row while this one is composited.
        if (y + 1 < endRow) {
            for (int i = 0; i < plan.count; ++i) {
                const Plan::Source& source = plan.sources[std::size_t(i)];
                if (y + 1 >= source.height)
                    continue;
                const std::uint8_t* next = source.pixels + std::size_t(y + 1) * L::RowStride;
                for (std::size_t offset = 0; offset < std::size_t(source.width) * 4; offset += 64)
                    __builtin_prefetch(next + offset);
            }
        }
        // Rows the first layer does not reach start transparent, like a frame nothing went into.
        if (!first || y >= first->height)
            std::memset(out, 0, width * 4);
        if (plan.preview && (!firstPreview || y >= firstPreview->height))
            std::memset(preview, 0, width * 4);

        for (int i = 0; i < plan.count; ++i) {
            const Plan::Source& source = plan.sources[std::size_t(i)];
            if (y >= source.height || source.width <= 0)
                continue;
            const std::size_t columns = std::size_t(source.width);
            const auto* row = reinterpret_cast<const std::uint32_t*>(source.pixels + std::size_t(y) * L::RowStride);
            if (source.leveled) {
                // The first field (even rows) carries the next step of the fade.
                const std::uint8_t level = (y & 1) ? source.oddLevel : source.evenLevel;
                ombrix::copyWithFadedAlpha(reinterpret_cast<std::uint8_t*>(rows.level.data()), 0,
                                           reinterpret_cast<const std::uint8_t*>(row), 0, source.width, 1,
                                           {level, 255}, {level, 255});
                row = rows.level.data();
            }
            // The first layer is copied with its alpha, which becomes the keyer's key; what it
            // does not cover is cleared.
            if (source.toOutput) {
                if (&source == first) {
                    std::memcpy(out, row, columns * 4);
                    std::memset(out + columns, 0, (width - columns) * 4);
                } else {
                    over(row, out, source.width);
                }
            }
            if (plan.preview) {
                if (&source == firstPreview) {
                    std::memcpy(preview, row, columns * 4);
                    std::memset(preview + columns, 0, (width - columns) * 4);
                } else {
                    over(row, preview, source.width);
                }
            }
        }
        ombrix::streamRow(plan.output + std::size_t(y) * width, out, plan.width);
        ombrix::streamRow(plan.view + std::size_t(y) * width, plan.preview ? preview : out, plan.width);
    }
    ombrix::streamFence();
}

void TOutputCompositor::publishView()
{
    std::lock_guard<std::mutex> lock(viewMutex_);
    viewNumber_.fetch_add(1, std::memory_order_release);
    writing_ = false;
    backNewer_ = true;
    if (!painting_) {
        front_ = 1 - front_;
        backNewer_ = false;
    }
}

TOutputCompositor::ViewLock::ViewLock(TOutputCompositor& owner)
    : owner_(owner)
{
    std::lock_guard<std::mutex> lock(owner_.viewMutex_);
    if (owner_.backNewer_ && !owner_.writing_) {
        owner_.front_ = 1 - owner_.front_;
        owner_.backNewer_ = false;
    }
    owner_.painting_ = true;
    view_ = &owner_.views_[std::size_t(owner_.front_)];
}

TOutputCompositor::ViewLock::~ViewLock()
{
    std::lock_guard<std::mutex> lock(owner_.viewMutex_);
    owner_.painting_ = false;
}
