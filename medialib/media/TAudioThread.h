// The audio pump: decodes a sound file (TAudioSource) and writes its blocks into audio layer
// Number as fast as the layer's reader frees them. Build, control and destroy it on one thread,
// which also receives the source's graph events; the pump itself only moves blocks.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <memory>

class TAudioLayer;
class TAudioSource;

class TAudioThread : public QThread {
    Q_OBJECT
public:
    // Mode 1: blocks of 160 ms (30720 bytes), otherwise 40 ms (7680 bytes), four of them. A layer
    // that exists already keeps its own block size, and the pump cuts the sound to that size.
    // The thread starts at once.
    TAudioThread(const QString& FileName, int Number, QObject* NotifyWindow, bool Loop, bool Paused, int Mode);
    // Terminates the pump and waits for it when the owner has not, then marks the layer idle.
    ~TAudioThread() override;

    void Terminate() { requestInterruption(); }
    void WaitFor() { wait(); }

    TAudioLayer* AudioLayer() const { return audioLayer_.get(); }
    // Null when the layer cannot be used.
    TAudioSource* Source() const { return source_.get(); }

protected:
    void run() override;

private:
    std::unique_ptr<TAudioLayer> audioLayer_;
    std::unique_ptr<TAudioSource> source_;
    QByteArray stream_;
};
