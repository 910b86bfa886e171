// Wide-string list and file tests.
#include "medialib/settings/WideStrings.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Seconds from 1601-01-01 to 1970-01-01, the offset between the two epochs.
constexpr qint64 EpochOffsetSeconds = 11644473600LL;
// The stored time counts in 100 ns units, so there are ten million per second.
constexpr qint64 TicksPerSecond = 10000000LL;

// Rejects an empty name, and one whose encoded path holds a NUL byte, since stat would stop at
// that NUL and test a shorter path.
bool statName(const QString& Name, struct stat& st)
{
    if (Name.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(Name);
    if (path.contains('\0'))
        return false;
    return ::stat(path.constData(), &st) == 0;
}

} // namespace

QString TWideStringList::Get(int Index) const
{
    // An out-of-range index, including a negative one, returns an empty string.
    if (Index < 0 || Index >= Count())
        return QString();
    return Items.at(Index);
}

bool FileExistsW(const QString& Name)
{
    struct stat st {};
    return statName(Name, st) && !S_ISDIR(st.st_mode);
}

bool GetWideFileWriteTime(const QString& Name, qint64& Time)
{
    Time = 0;
    struct stat st {};
    if (!statName(Name, st) || S_ISDIR(st.st_mode))
        return false;
    // Shifts Unix seconds to the 1601 epoch. A file stamped 1970-01-01 00:00:00 gives 11644473600
    // seconds, so Time becomes 116444736000000000 plus the nanoseconds divided by 100.
    const qint64 seconds = qint64(st.st_mtim.tv_sec) + EpochOffsetSeconds;
    if (seconds < 0)
        return false; // before 1601: not representable
    Time = seconds * TicksPerSecond + qint64(st.st_mtim.tv_nsec) / 100;
    return true;
}
