/*
 * Holds the process's time formats behind one mutex. An unset format is read from the system
 * locale at each call, so it follows the locale until a setter fixes it.
 */
#include "platform/system/TimeFormats.h"

#include <QLocale>

#include <mutex>
#include <optional>

namespace ombrix {

namespace {

std::mutex lock;
std::optional<QString> longFormat;
std::optional<QString> shortFormat;

QString systemLongFormat()
{
    // The locale's long form names the time zone; a time text shows the clock only.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Every 't' is dropped along with the parentheses left empty, so "HH:mm:ss (t)" becomes
    // "HH:mm:ss ", then trimmed.
    format.remove(QLatin1Char('t')).replace(QLatin1String("()"), QString());
    return format.trimmed();
}

} // namespace

QString LongTimeFormat()
{
    std::lock_guard guard(lock);
    return longFormat ? *longFormat : systemLongFormat();
}

QString ShortTimeFormat()
{
    std::lock_guard guard(lock);
    return shortFormat ? *shortFormat : QLocale::system().timeFormat(QLocale::ShortFormat);
}

void SetLongTimeFormat(const QString& Format)
{
    std::lock_guard guard(lock);
    longFormat = Format;
}

void SetShortTimeFormat(const QString& Format)
{
    std::lock_guard guard(lock);
    shortFormat = Format;
}

} // namespace ombrix
