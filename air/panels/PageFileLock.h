// One lock per page file within the program, so a page file is never rewritten while another
// thread of the program reads it to render (the automation's field writes run beside thumbnail
// loads and takes). Files are told apart by their absolute, cleaned path.
#pragma once

#include <QString>

#include <memory>
#include <mutex>

class PageFileLock {
public:
    explicit PageFileLock(const QString& FileName);
    ~PageFileLock();
    PageFileLock(const PageFileLock&) = delete;
    PageFileLock& operator=(const PageFileLock&) = delete;

private:
    std::shared_ptr<std::mutex> mutex_;
    std::unique_lock<std::mutex> lock_;
};
