// The mixer link's worker: while the mixer port is open it asks the external mixer for its key level
// and tells it whether the output is SD or HD, five times a second. The mixer's replies arrive on the
// port's data handler in the device (MixerDataReceived).
#pragma once

#include "controlpanel/links/TSuspendableThread.h"

#include <atomic>

class ISerialLine;

class TVM28Thread : public TSuspendableThread {
public:
    explicit TVM28Thread(ISerialLine& Port) : Port_(Port) {}
    ~TVM28Thread() override { Stop(); }

    // Lines of the output mode; set on the owner's thread when the port opens (the mode cannot
    // change while the port is open: a new mode closes and reopens it).
    std::atomic<int> OutputHeight{576};

protected:
    void Execute() override;

private:
    ISerialLine& Port_;
};
