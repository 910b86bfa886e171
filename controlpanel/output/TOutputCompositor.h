// The output's compositor: once per output frame, on the card's frame-completed thread, it takes
// the next ready slot of each of the five video layers (the reader side of the slot handshake),
// lays layers 0 to 4 over each other into the card's frame, fills the window's view with the same
// picture (or with a preview of every layer when some layer is kept off the key output), runs the
// level fades, times itself and wakes the window's refresh thread.
//
// It takes no lock on the layers: producers in other processes are ordered by the ready flags.
// The view reaches the window through a double buffer: the compositor writes the buffer that is
// not being painted and hands it over when the window is not painting, so a paint never sees a
// half-written frame and the card's thread never waits for the window.
#pragma once

#include "medialib/layers/ProgramLayers.h"
#include "platform/ipc/AutoResetEvent.h"
#include "platform/graphics/TBitmap32.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

class TDecklinkDevice;
class TMemoryLayer;

class TOutputCompositor {
public:
    static constexpr int LayerCount = ProgramLayers::OutputCount;

    // Threads > 1 splits each frame into that many row bands, the caller's thread taking one.
    // Two bands measured faster on two cores as well as on eight.
    explicit TOutputCompositor(int Threads = 2);
    ~TOutputCompositor();
    TOutputCompositor(const TOutputCompositor&) = delete;
    TOutputCompositor& operator=(const TOutputCompositor&) = delete;

    // The program layers and the subtitle layer, not owned; null entries contribute nothing. Set before frames flow.
    void SetLayers(const std::array<TMemoryLayer*, LayerCount>& Layers);

    // The device's frame handler: composites into Buffer (a frame of the open card, FrameWidth x
    // FrameHeight packed pixels) and writes the device's OutputDisabled, FrameBlack and
    // FrameRepeated. Does nothing without a device or while its card is closed.
    void RenderOutputFrame(TDecklinkDevice* Device, std::uint8_t* Buffer);

    // The same for a frame of Width x Height pixels; returns whether some layer disables the
    // output (the caller clears the frame then; the view still shows the composite).
    // FrameSet, when not 0, says that Buffer is one of a set of frames that only this compositor
    // fills, that nobody else changes except by clearing them, and that a new set gets a new
    // number: while nothing is on air, a frame of the set already black is handed back as it is,
    // and the view is left alone once it is black, so an idle output costs next to nothing.
    bool Render(std::uint8_t* Buffer, int Width, int Height, std::uint64_t FrameSet = 0);

    // Whether the last frame rendered holds the same picture as the one before it: the layers on
    // air, their sizes and levels, the output's size and the set of frames are all as they were,
    // and either no layer took a new slot or (for a frame of a set, without a separate preview)
    // the frame came out byte for byte as the frame before. The view is then left as it is (its
    // number stays).
    bool LastFrameRepeated() const { return lastFrameRepeated_; }

    // Milliseconds spent in the last frame and the most since the last reset.
    double BlendTime() const { return blendTime_.load(std::memory_order_relaxed); }
    double MaxBlendTime() const { return maxBlendTime_.load(std::memory_order_relaxed); }
    void ResetMaxBlendTime() { maxBlendTime_.store(0.0, std::memory_order_relaxed); }

    // Set after every frame; the window's refresh thread waits on it.
    ombrix::AutoResetEvent& FrameEvent() { return frameEvent_; }

    // The newest view while the lock lives: the compositor does not write it meanwhile.
    class ViewLock {
    public:
        explicit ViewLock(TOutputCompositor& owner);
        ~ViewLock();
        ViewLock(const ViewLock&) = delete;
        ViewLock& operator=(const ViewLock&) = delete;
        const TBitmap32& View() const { return *view_; }

    private:
        TOutputCompositor& owner_;
        const TBitmap32* view_;
    };
    ViewLock LockView() { return ViewLock(*this); }
    // Counts the views handed over: the window repaints only when it changes.
    std::uint64_t ViewNumber() const { return viewNumber_.load(std::memory_order_acquire); }

private:
    struct Plan;
    struct Rows;
    struct Workers;
    // What the frame before tells about this one: repeated already, or a frame to compare the
    // rendered one with (null when none may be compared).
    struct FrameRepeat {
        bool repeated = false;
        const std::uint8_t* compareWith = nullptr;
    };
    bool composite(std::uint8_t* Buffer, int Width, int Height, std::uint64_t FrameSet);
    // The steps of one frame, in composite's order.
    bool anyOutputDisabled() const;
    // Takes each enabled layer's next ready slot and plans the layers on air; returns whether
    // some layer on air was given a new slot.
    bool consumeAndPlan(Plan& plan, int Width, int Height);
    // Decides what the frame before says of this plan and remembers the plan for the next frame.
    FrameRepeat checkRepeat(const Plan& plan, const std::uint8_t* Buffer, int Width, int Height, std::uint64_t FrameSet,
        bool outputDisabled, bool ringMoved);
    // Both view buffers hold only zeros at this size.
    bool viewsBlack(int Width, int Height);
    // Renders the plan into Buffer and the view's back buffer and hands the view over unless the
    // frame repeats the one before.
    void renderFrame(Plan& plan, std::uint8_t* Buffer, int Width, int Height, std::uint64_t FrameSet,
        const FrameRepeat& repeat);
    // The row bands of the frame: the helper threads' and the caller's own.
    void renderBands(const Plan& plan);
    // The frame's time for BlendTime; raiseMost lets it raise MaxBlendTime (an idle frame that only
    // handed a black frame back does not).
    void recordTime(std::chrono::steady_clock::time_point start, bool raiseMost);
    // Whether Buffer is a frame of the current set known to hold nothing but zeros.
    bool knownBlack(const std::uint8_t* Buffer) const;
    void rememberFrame(const std::uint8_t* Buffer, bool Black);
    static bool samePicture(const Plan& a, const Plan& b, bool sameSlots);
    void renderRows(const Plan& plan, int firstRow, int endRow, Rows& rows) const;
    void publishView();

    std::array<TMemoryLayer*, LayerCount> layers_ {};
    std::atomic<double> blendTime_ {0.0};
    std::atomic<double> maxBlendTime_ {0.0};
    ombrix::AutoResetEvent frameEvent_;

    // The view's double buffer: views_[front_] is the window's, the other the compositor's.
    std::mutex viewMutex_;
    std::array<TBitmap32, 2> views_;
    int front_ = 0;
    bool painting_ = false;
    bool writing_ = false;
    bool backNewer_ = false;
    // Each view buffer holds only zeros (written on the card's thread only).
    std::array<bool, 2> viewBlack_ {};
    std::atomic<std::uint64_t> viewNumber_ { 0 };
    // The last frame rendered holds only zeros (card's thread only).
    bool lastFrameBlack_ = false;
    // The last frame rendered repeats the one before (card's thread only).
    bool lastFrameRepeated_ = false;
    // What the frame before composited, to tell a repeat (card's thread only).
    std::unique_ptr<Plan> lastPlan_;
    bool lastOutputDisabled_ = false;
    std::uint64_t lastFrameSet_ = 0;
    // The frame of the set rendered last (card's thread only; null outside a set).
    const std::uint8_t* lastBuffer_ = nullptr;
    // Whether a frame may be told a repeat by its bytes (card's thread only).
    bool compareFrames_ = true;

    // The card frames of the current set that hold only zeros (card's thread only).
    static constexpr int MaxBlackFrames = 8;
    std::uint64_t frameSet_ = 0;
    std::array<const std::uint8_t*, MaxBlackFrames> blackFrames_ {};

    std::unique_ptr<Plan> plan_;
    std::unique_ptr<Workers> workers_;
};
