// The output device's side of the mixer link: the port and its worker (TVM28Thread), opened and
// closed with the output, and the mixer's replies, which run on the device's thread.
#include "controlpanel/output/TDecklinkDevice.h"

#include "controlpanel/links/SerialLine.h"
#include "controlpanel/links/TVM28Thread.h"

#include <algorithm>

namespace {

// The mixer's replies are a few characters; a longer line is noise and is dropped whole.
constexpr qsizetype MaxMixerLine = 256;

} // namespace

void TDecklinkDevice::CreateMixerLink()
{
    MixerPort_ = std::make_unique<TSerialLine>();
    MixerPort_->SetDataHandler([this](const QByteArray& Bytes) { MixerDataReceived(Bytes); });
    MixerThread_ = std::make_unique<TVM28Thread>(*MixerPort_);
}

void TDecklinkDevice::DestroyMixerLink()
{
    if (MixerThread_)
        MixerThread_->Stop();
    if (MixerPort_)
        MixerPort_->Close();
    MixerThread_.reset();
    MixerPort_.reset();
}

bool TDecklinkDevice::IsMixerPortOpen() const
{
    return MixerPort_ && MixerPort_->IsOpen();
}

void TDecklinkDevice::OpenMixerPort()
{
    if (!MixerPort_ || MixerPort_->IsOpen() || MixerComPort_ == 0)
        return;
    if (MixerPort_->Open(SerialPortPath(MixerComPort_)))
        MixerPortOpened(); // a port that does not open is ignored: the output runs without the mixer
}

void TDecklinkDevice::CloseMixerPort()
{
    if (!MixerPort_ || !MixerPort_->IsOpen())
        return;
    MixerPort_->Close();
    MixerPortClosed();
}

void TDecklinkDevice::MixerPortOpened()
{
    MixerBuffer_.clear();
    MixerSkipLine_ = false;
    MixerThread_->OutputHeight = GetHeight();
    MixerThread_->Resume();
}

void TDecklinkDevice::MixerPortClosed()
{
    SetOutputBlack(false);
    // The contact's state is unknown until the mixer reports again; a stale "closed" would keep the
    // next report of a closed contact from blacking out the output.
    MixerGpi_ = false;
    MixerThread_->Suspend();
}

void TDecklinkDevice::MixerDataReceived(const QByteArray& Data)
{
    for (const char c : Data) {
        if (c == '\n')
            continue;
        if (c == '\r') {
            if (!MixerSkipLine_)
                MixerLine(MixerBuffer_);
            MixerBuffer_.clear();
            MixerSkipLine_ = false;
        } else if (!MixerSkipLine_) {
            if (MixerBuffer_.size() >= MaxMixerLine) {
                MixerBuffer_.clear();
                MixerSkipLine_ = true;
            } else {
                MixerBuffer_.append(c);
            }
        }
    }
}

void TDecklinkDevice::MixerLine(const QByteArray& Line)
{
    const qsizetype colon = Line.indexOf(':');
    if (Line.contains("K:")) {
        bool ok = false;
        const int value = Line.mid(colon + 1).trimmed().toInt(&ok, 10);
        SetExternalLevel(uint8_t(ok ? std::clamp(value, 0, 255) : 255));
    } else if (Line.contains("GPI0:")) {
        const char digit = colon + 1 < Line.size() ? Line.at(colon + 1) : '0';
        const int value = digit >= '0' && digit <= '9' ? digit - '0' : 0;
        SetMixerGpi(value > 0);
    }
}
