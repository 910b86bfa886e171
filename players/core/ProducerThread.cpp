/*
 * Owns one producer thread and its stop flag; Start clears the stop only after a join, so a stop
 * asked before any play holds.
 */
#include "players/core/ProducerThread.h"

ProducerThread::~ProducerThread()
{
    Stop();
    Join();
}

bool ProducerThread::Start(std::function<void()> Body)
{
    if (thread_.joinable())
        return false;
    if (joined_.exchange(false))
        stop_ = false;
    thread_ = std::thread(std::move(Body));
    return true;
}

void ProducerThread::Join()
{
    if (thread_.joinable()) {
        thread_.join();
        joined_ = true;
    }
}
