// The process's short and long time formats (Qt's format letters): what "@TIME" fields, the "t"
// and "tt" format letters and time texts show. Until a program sets them they follow the system
// locale; the programs fix them at start-up, so an output never depends on the machine's locale.
// Set on the GUI thread before players start; read from any thread.
#pragma once

#include <QString>

namespace ombrix {

// The format every program fixes for its long time, and the playout program also for its short.
inline constexpr char FixedTimeFormat[] = "hh:mm:ss";

QString LongTimeFormat();
QString ShortTimeFormat();
void SetLongTimeFormat(const QString& Format);
void SetShortTimeFormat(const QString& Format);

} // namespace ombrix
