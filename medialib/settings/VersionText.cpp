// Version caption.
#include "medialib/settings/VersionText.h"

#include "ombrix/Version.h"

namespace ombrix {

QString FormatVersionText(int major, int minor, int release, int build, int Mode, bool HD)
{
    // Only Mode 1 with release 0 drops the release: 2, 5, 0 gives "Version 2.5", while 2, 5, 3
    // keeps "Version 2.5.3".
    QString text = (Mode == 1 && release == 0) ? QStringLiteral("Version %1.%2").arg(major).arg(minor)
                                               : QStringLiteral("Version %1.%2.%3").arg(major).arg(minor).arg(release);
    if (Mode == 0)
        text += QStringLiteral(".%1").arg(build);
    if (HD)
        text += QStringLiteral("(HD)");
    return text;
}

} // namespace ombrix

QString GetVersionText(int Mode, bool HD)
{
    return ombrix::FormatVersionText(ombrix::VersionMajor, ombrix::VersionMinor, ombrix::VersionRelease,
                                     ombrix::VersionBuild, Mode, HD);
}
