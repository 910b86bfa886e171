// Frames, clocks and the driver list shared by every output card.
#include "platform/output/OutputCard.h"

#include "platform/output/SoftwareOutputCard.h"

#include <ombrix/Version.h>

#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace ombrix {

namespace {

// ~OutputFrame must pass this same alignment to operator delete[]; freeing with a different
// alignment is undefined.
constexpr std::align_val_t FrameAlignment{64};

struct DriverEntry {
    QString name;
    OutputCardFactory factory;
};

std::unique_ptr<OutputCard> makeSoftwareCard()
{
    return std::make_unique<SoftwareOutputCard>();
}

// Starts with the built-in software driver at index 0, which unregisterOutputDriver relies on to
// keep it in the list.
struct DriverRegistry {
    std::mutex mutex;
    std::vector<DriverEntry> drivers{{QString::fromLatin1(SoftwareOutputCard::DriverName), makeSoftwareCard}};
};

DriverRegistry& driverRegistry()
{
    // A function-local static is built on first use with thread-safe initialisation, so a driver
    // registered from another file's static initialiser still finds the list ready.
    static DriverRegistry registry;
    return registry;
}

} // namespace

OutputFrame::OutputFrame(int width, int height, int rowBytes)
    : width_(width), height_(height), rowBytes_(rowBytes),
      bytes_(new (FrameAlignment) uint8_t[size_t(rowBytes) * size_t(height)])
{
    // A new frame is all zeros: black with alpha 0 until its user writes it.
    std::memset(bytes_, 0, byteCount());
}

OutputFrame::~OutputFrame()
{
    ::operator delete[](bytes_, FrameAlignment);
}

OutputClock::TimePoint SteadyOutputClock::now()
{
    return std::chrono::steady_clock::now();
}

void SteadyOutputClock::sleepUntil(TimePoint deadline)
{
    std::this_thread::sleep_until(deadline);
}

// A factor of zero or below falls back to 1, which is real time.
AcceleratedOutputClock::AcceleratedOutputClock(double factor)
    : factor_(factor > 0 ? factor : 1.0), origin_(std::chrono::steady_clock::now())
{
}

OutputClock::TimePoint AcceleratedOutputClock::now()
{
    const auto real = std::chrono::steady_clock::now() - origin_;
    // With factor 10, 100 ms of real time after origin_ reads as origin_ plus 1 s.
    return origin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(real * factor_);
}

void AcceleratedOutputClock::sleepUntil(TimePoint deadline)
{
    // The inverse of now(): a deadline 1 s after origin_ with factor 10 sleeps until 100 ms of
    // real time after origin_.
    const auto scaled = (deadline - origin_) / factor_;
    std::this_thread::sleep_until(origin_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(scaled));
}

OutputClock::TimePoint VirtualOutputClock::now()
{
    return TimePoint(std::chrono::nanoseconds(ns_.load()));
}

void VirtualOutputClock::sleepUntil(TimePoint deadline)
{
    const int64_t target = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    int64_t current = ns_.load();
    // Time only moves forward: when another sleeper or advance() has gone past target, nothing
    // changes; a failed compare_exchange_weak reloads current and retries.
    while (current < target && !ns_.compare_exchange_weak(current, target)) {
    }
    std::this_thread::yield(); // let the threads the test watches keep up
}

void VirtualOutputClock::advance(std::chrono::nanoseconds by)
{
    ns_ += by.count();
}

std::shared_ptr<OutputClock> defaultOutputClock()
{
    // One steady clock shared by every caller in the process.
    static const std::shared_ptr<OutputClock> clock = std::make_shared<SteadyOutputClock>();
    return clock;
}

void registerOutputDriver(const QString& name, OutputCardFactory factory)
{
    DriverRegistry& registry = driverRegistry();
    std::lock_guard lock(registry.mutex);
    for (DriverEntry& entry : registry.drivers) {
        // Names match without regard to case, and a known name keeps its place in the list.
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
            entry.factory = std::move(factory);
            return;
        }
    }
    registry.drivers.push_back({name, std::move(factory)});
}

void unregisterOutputDriver(const QString& name)
{
    DriverRegistry& registry = driverRegistry();
    std::lock_guard lock(registry.mutex);
    for (auto it = registry.drivers.begin(); it != registry.drivers.end(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The first entry is the built-in driver: it gets its default factory back instead of
        // being removed.
        if (it == registry.drivers.begin())
            it->factory = makeSoftwareCard; // the built-in driver never leaves the list
        else
            registry.drivers.erase(it);
        return;
    }
}

QStringList outputDriverNames()
{
    DriverRegistry& registry = driverRegistry();
    std::lock_guard lock(registry.mutex);
    QStringList names;
    for (const DriverEntry& entry : registry.drivers)
        names.append(entry.name);
    return names;
}

std::vector<std::unique_ptr<OutputCard>> enumerateOutputCards()
{
    // Factories are copied under the lock so that registering or unregistering can run while cards
    // are made.
    std::vector<OutputCardFactory> factories;
    {
        DriverRegistry& registry = driverRegistry();
        std::lock_guard lock(registry.mutex);
        for (const DriverEntry& entry : registry.drivers)
            factories.push_back(entry.factory);
    }
    // Cards are made outside the lock: a factory may take its time.
    std::vector<std::unique_ptr<OutputCard>> cards;
    for (const OutputCardFactory& factory : factories) {
        // An empty factory, or one that returns no card, adds nothing to the list.
        if (!factory)
            continue;
        if (std::unique_ptr<OutputCard> card = factory())
            cards.push_back(std::move(card));
    }
    return cards;
}

std::optional<OutputApiInformation> outputApiInformation()
{
    OutputApiInformation info;
    info.versionText = QStringLiteral("%1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRelease);
    // For version 1.2.3 this gives (1 << 24) | (2 << 16) | (3 << 8) = 16909056; the low byte stays
    // 0.
    info.version = (int64_t(VersionMajor) << 24) | (int64_t(VersionMinor) << 16) | (int64_t(VersionRelease) << 8);
    return info;
}

} // namespace ombrix
