// The console rescaler: every TGA picture of a folder stretched by an X and a Y factor into the
// sub-folder "HD" under the same name, as 32-bit run-length TGA. The defaults turn 720 x 576 SD
// frames into 1350 x 1080 for HD output.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QString>
#include <QStringList>

class QTextStream;

namespace Scalegate {

constexpr double DefaultFactor = 1.875;
// Exit code of a command line the program does not take.
constexpr int UsageExitCode = 2;

enum class Arguments { Run, Help, Invalid };
// The program takes no arguments: "--help" or "-h" prints the usage line to out, anything else
// prints it with the offending argument to err.
Arguments checkArguments(const QStringList& arguments, QTextStream& out, QTextStream& err);

// A factor as typed: '.' is the decimal separator; an empty line, anything that is not a finite
// number, and 0 give DefaultFactor. Negative numbers stay (they give empty pictures).
double parseFactor(const QString& line);
// round(side x factor), halves to even; negative results become 0.
qint64 scaledSide(int side, double factor);

// The prompts, then every "*.tga" entry of folder into folder/HD, one report line per step.
// Returns the exit code: 0 when every entry was gone through, 1 when "HD" cannot be made, a
// picture is broken or too large to scale, or a write fails (pictures written before stay).
int run(const QString& folder, QTextStream& in, QTextStream& out, QTextStream& err);

} // namespace Scalegate
