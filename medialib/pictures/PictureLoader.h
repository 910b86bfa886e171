// Picture files into TBitmap32: the alpha from a matte file beside a picture without one of its
// own, the narrow (16:9 anamorphic) squeeze, the requested size, and the failure picture that
// stands in for a missing or broken file. Pages, crawls, rolls, clocks and thumbnails all load
// their pictures here.
//
// File names may be given as stored in pages and playlists ("C:\Logos\a.png"): they are turned
// into local paths here, at the loader's entry, so callers pass stored names unchanged. A local
// path comes through as it is. The routines keep no state and may run on any thread, each call
// on its own bitmaps.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QString>

// Loads FileName into Target. Height and Width below 1 mean the picture's own; a request larger
// than the picture leaves opaque black right of and below it, a smaller one crops it (the picture
// is never scaled to the request). A missing or undecodable file gives the failure picture
// instead; the result tells which (true = the picture was loaded). Nothing is thrown.
bool LoadPictureWithMatte(int Height, int Width, const QString& FileName, bool Narrow, TBitmap32& Target);
// A new bitmap at the picture's own size (240 x 240 with the failure picture when it fails).
TBitmap32 LoadImageToBitmap32(const QString& FileName, bool Narrow);
// LoadPictureWithMatte(-1, -1, FileName, Narrow, Target).
bool LoadImageIntoBitmap32(const QString& FileName, TBitmap32& Target, bool Narrow);
// A new bitmap loaded by LoadPictureWithMatte with the requested size.
TBitmap32 LoadImageToBitmap32Sized(int Height, int Width, const QString& FileName, bool Narrow);

// Picture's alpha from the matte beside FileName (name.ext -> name.matte.ext): where the matte
// decodes at exactly Picture's size, alpha = (61 R + 174 G + 21 B) shr 8 of each matte pixel;
// otherwise (no matte, unreadable, another size) every alpha is 255. Colours stay as they are.
void ApplyMatteFile(TBitmap32& Picture, const QString& FileName);

// Paints the failure picture into Target, naming the file: Width x Height, or 240 x 240 when
// either is below 1. The name is written only when a QGuiApplication exists (text needs the
// font database); the frame, band and stripes are drawn either way.
void DrawImageLoadFailure(int Height, int Width, TBitmap32& Target, const QString& FileName);

// The log line of a picture that could not be loaded for air, naming the file: "picture not
// found:" or, for a file that exists, "picture cannot be read:".
void LogPictureNotLoaded(const QString& FileName);
// Why a picture could not be loaded, for a message to the user: "the file is not found" or, for a
// file that exists, "the file cannot be read as a picture".
QString PictureNotLoadedReason(const QString& FileName);

// A picture for air at the loader's Height x Width (below 1: its own size): true with the picture
// in Target, or false with Target empty and the file named in the log. The failure picture is the
// designer's and never airs, so what cannot be loaded leaves its box empty.
bool LoadPictureForAir(int Height, int Width, const QString& FileName, bool Narrow, TBitmap32& Target);

namespace ombrix {

// "logo.png" -> "logo.matte.png", in the same folder; a name without an extension gets ".matte".
QString matteFileName(const QString& FileName);
// round(width x 0.703125), halves to even: the width of the narrow squeeze.
int narrowWidth(int width);

} // namespace ombrix
