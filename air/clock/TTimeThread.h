// The playout program's on-air clock thread: computes the value the clock shows (time of day, time
// since the clock's start time, or the stopwatch), hands the window its step (the clock button's
// caption and the window's periodic work) once per pass, and while the clock is on air draws the
// changed characters and writes the clock into its layer about every 10 ms (40 ms off air).
//
// The clock and the stopwatch are shared with the window's handlers: both touch them only while
// holding Lock(). The thread only tries the lock, so a window that keeps the clock for a while
// (the set-up dialog) pauses the drawing, never the window. The layer's mutex is held only around
// the slot test and the frame copy; a busy slot skips the frame and the layer stays on air.
#pragma once

#include "platform/system/ClockSource.h"
#include "players/TClockTimer.h"
#include "players/TTaimeris.h"
#include "players/core/ProducerLoop.h"
#include "platform/graphics/TBitmap32.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class TMemoryLayer;

class TTimeThread : public QObject {
    Q_OBJECT
public:
    static constexpr int OnAirPassMs = 10;
    static constexpr int OffAirPassMs = 40;
    // A take may hold the layer for a whole transition; the clock then skips frames instead.
    static constexpr int LayerLockMs = 5;

    enum class PassResult { OffAir, Written, SlotBusy, ClockBusy, NoLayer };

    // Created suspended; clock is the time source (the system's when null) and must outlive the
    // thread. Lives on the window's thread, where MainStep runs.
    explicit TTimeThread(const ombrix::ClockSource* clock = nullptr, QObject* parent = nullptr);
    ~TTimeThread() override;

    // Runs on the window's thread after each pass with the clock button's caption; a pass whose
    // step has not run yet does not queue another.
    std::function<void(const QString& Caption)> MainStep;
    // The output layer of a number (the program's OutputLayers when unset).
    std::function<TMemoryLayer*(int)> LayerOf;

    void Resume();
    // Ends the loop and waits for it; the thread cannot be resumed again.
    void Terminate();
    bool Running() const { return worker_.joinable(); }

    // The clock and the stopwatch, only while Lock() is held (or before Resume).
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(clockLock_); }
    TClockTimer& Clock() { return clock_; }
    TTaimeris& Stopwatch() { return stopwatch_; }

    // The window keeps the clock for a while (a dialog running its own event loop): the thread
    // leaves it alone from the return of Hold(true) until Hold(false). The window's lock cannot be
    // held across such a loop, which may run handlers that take it.
    void Hold(bool Held);

    // The value the clock shows; also set by the window's timer buttons.
    std::atomic<double> ClockValue {0};
    bool ClockOnAir() const { return onAir_.load(); }
    // On air: the next pass draws the whole clock. Off air: the clock's layer goes off air, its
    // last frame stays in the ring. Takes the clock's lock.
    void SetClockOnAir(bool OnAir);

    // One pass without sleeping: the stopwatch and ClockValue, the caption, and the frame while on
    // air. The thread's loop runs it; tests and benchmarks call it directly.
    PassResult Pass();
    // The caption the last pass computed.
    QString Caption() const;

private:
    void run();
    void postMainStep();
    // Under the clock's lock.
    double computeValue(double now);
    bool countsDown() const;
    PassResult writeFrame(const QString& text);
    // Copies only the box's rows into the write slot and publishes it.
    // Paints only the clock's box: the slot still holds the same picture from a full write
    // one ring round ago.
    void paintBoxOnly(std::uint8_t* slot);

    const ombrix::ClockSource* source_;
    TClockTimer clock_;
    TTaimeris stopwatch_;
    TBitmap32 work_;
    std::mutex clockLock_;
    // Frames this thread wrote in a row into the same layer with the same box, nobody writing in
    // between, and the write index after the last of them: once every slot of the ring holds
    // such a frame, the rest of each slot is already clear and only the box is copied.
    int streak_ = 0;
    std::uint8_t nextIndex_ = 0;
    const TMemoryLayer* streakLayer_ = nullptr;
    QRect streakBox_;

    std::atomic<bool> onAir_ {false};
    std::atomic<bool> held_ {false};
    std::atomic<bool> stepPending_ {false};
    mutable std::mutex captionLock_;
    QString caption_;

    std::mutex waitLock_;
    std::atomic<bool> stop_ {false};
    bool started_ = false;
    // Offers the clock's frames and paces the passes; its pauses end at the stop.
    ProducerLoop loop_;
    std::thread worker_;
};
