// What this process holds now, read from /proc: the checks and benchmarks that play something many
// times compare these before and after to see that every play gives back what it took.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace ombrix::test {

inline int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// Resident memory of the process Pid ("self": this one) in MB; 0 when it has gone.
inline double residentMb(const QString& Pid = QStringLiteral("self"))
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(Pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0.0;
}

} // namespace ombrix::test
