// Numbered picture sequences (logo_0010.tga, logo_0011.tga, ...): how the name of any one file
// gives the names of all frames, and how many frames are on disk. The sequence source and the
// frame-sequence viewer both work from these rules, so a sequence plays and crops the same way.
#pragma once

#include <QString>

#include <functional>

namespace ombrix {

// The parts of a frame file name. The given file is frame 0; frame k is
// Prefix + (FirstNumber + k, zero-padded to Digits) + Extension.
struct FrameSequenceName {
    QString Prefix;          // everything before the number, folder included
    int FirstNumber = 0;     // the given file's number (0 when it has none)
    int Digits = 0;          // how many digits the number has (0 to 8)
    QString Extension;       // from the last "." on, dot included; empty without one
};

// Splits FileName: up to 8 trailing digits of the name before its extension are the number, so a
// name with more keeps the extra leading digits in Prefix. The extension is looked for in the
// file's own name only, never in a folder name.
FrameSequenceName SplitFrameSequenceName(const QString& FileName);

// Number in decimal, left-padded with "0" to Width characters; a longer number is not cut.
QString ZeroPadNumber(int Number, int Width);

// The file of frame Index. With a positive FrameCount the index wraps around the sequence.
QString FrameFileName(const FrameSequenceName& Sequence, int Index, int FrameCount = 0);

// Frames in the sequence, by file existence only. Frame 0 is taken to exist. The probe runs
// forward 200 frames at a time while frames exist, then halves its step between the last frame
// found and the first one missing; a gap in the numbering may end the sequence early or be
// jumped, depending on where the probes fall. Exists is asked about frame indexes.
int CountFrames(const std::function<bool(int Index)>& Exists);
// The same against the files on disk (stored Windows names are mapped to local paths).
int CountFrames(const FrameSequenceName& Sequence);

} // namespace ombrix
