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

#include "platform/ipc/AutoResetEvent.h"
#include "platform/graphics/TBitmap32.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TDecklinkDevice;
class TMemoryLayer;

class TOutputCompositor {
public:
    static constexpr int LayerCount = 5;

    // Threads > 1 splits each frame into that many row bands, the caller's thread taking one.
    // Two bands measured faster on two cores as well as on eight.
    explicit TOutputCompositor(int Threads = 2);
    ~TOutputCompositor();
    TOutputCompositor(const TOutputCompositor&) = delete;
    TOutputCompositor& operator=(const TOutputCompositor&) = delete;

    // The layers 0 to 4, not owned; null entries contribute nothing. Set before frames flow.
    void SetLayers(const std::array<TMemoryLayer*, LayerCount>& Layers);

    // The device's frame handler: composites into Buffer (a frame of the open card, FrameWidth x
    // FrameHeight packed pixels) and writes the device's OutputDisabled. Does nothing without a
    // device or while its card is closed.
    void RenderOutputFrame(TDecklinkDevice* Device, std::uint8_t* Buffer);

    // The same for a frame of Width x Height pixels; returns whether some layer disables the
    // output (the caller clears the frame then; the view still shows the composite).
    bool Render(std::uint8_t* Buffer, int Width, int Height);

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

private:
    struct Plan;
    struct Rows;
    struct Workers;
    bool composite(std::uint8_t* Buffer, int Width, int Height);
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

    std::unique_ptr<Plan> plan_;
    std::unique_ptr<Workers> workers_;
};
