// Per-file mutexes, created on first use and kept while anyone holds or waits for them.
#include "air/panels/PageFileLock.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

std::mutex tableMutex;
std::map<QString, std::weak_ptr<std::mutex>> table;

std::shared_ptr<std::mutex> mutexFor(const QString& fileName)
{
    const QString key = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    std::lock_guard guard(tableMutex);
    // Drop entries nobody holds any more, so the table stays as small as the files in use.
    std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<std::mutex> mutex = table[key].lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        table[key] = mutex;
    }
    return mutex;
}

} // namespace

PageFileLock::PageFileLock(const QString& FileName)
    : mutex_(mutexFor(FileName))
    , lock_(*mutex_)
{
}

PageFileLock::~PageFileLock() = default;
