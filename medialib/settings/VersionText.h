// The version caption every program shows in its title bar and about box, built from the version
// CMake compiles in.
#pragma once

#include <QString>

// Mode 0: "Version 2.5.0.17"; Mode 1: "Version 2.5" (the release is shown only when it is not 0);
// any other mode: "Version 2.5.0". HD appends "(HD)" without a space.
QString GetVersionText(int Mode, bool HD);

namespace ombrix {
QString FormatVersionText(int major, int minor, int release, int build, int Mode, bool HD);
} // namespace ombrix
