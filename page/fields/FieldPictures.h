// The picture side of a data field: a picture file named by the value, a numbered picture picked
// by a number ("45%" with the reference bar000.png shows bar045.png), a frame-by-frame animation
// of numbered pictures while the value cycle runs, a bar that shows a share of a picture, and the
// picture whose number a time expression gives. The field's refresh draws the picture into its
// object before the text goes over it.
//
// Names are stored as the Windows programs wrote them ("C:\Bars\bar000.png"), so they are taken
// apart at either slash and only mapped to a local path to look for or load a file. The values
// come from data sources outside the station's control: every number taken from them is bounded
// where it is used, and a picture never reaches outside the object it is drawn into.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QString>

#include <cstdint>

// Picture fits and bar directions as the field stores them.
enum FieldPictureFit : std::uint8_t { pfNone = 0, pfCenter = 1, pfTile = 2, pfStretch = 3 };
enum FieldDirection : std::uint8_t { fdLeft = 0, fdRight = 1, fdUp = 2, fdDown = 3 };

// The stored name names an existing regular file.
bool FieldPictureExists(const QString& storedName);

// pattern's folder and name without extension, its trailing digits replaced by number padded
// with "0" to at least as many digits, then its extension: ("C:\a\bar000.png", 45) gives
// "C:\a\bar045.png", ("logo.png", 7) gives "logo7.png".
QString NumberedName(const QString& pattern, std::int64_t number);

// The picture a value picks from the family of source: a whole number (the value cut before its
// first ".", space and "%") gives the numbered picture, any other text the picture of that name
// beside source. When that file exists it is the result and share becomes 1; otherwise source.
QString NumberedPictureName(const QString& source, const QString& value, double& share);

// The share of a picture a value shows: "75%" or "75" gives 0.75, an empty value the whole
// picture, anything else nothing. Bounded to 0..1, so a value of 150% shows the whole picture and
// a hostile number cannot push a bar outside its object.
double PictureShare(const QString& value);

// A picture placed on a transparent W x H bitmap at the edge the direction starts from: left and
// up at the top-left corner, right at the right edge, down at the bottom edge.
TBitmap32 PlaceFieldPicture(const TBitmap32& picture, int W, int H, int direction);

// Draws picture into target (cleared by the caller) by fit and shows share of it along direction:
// fits "None", "Center" and "Tile" draw the picture and clear what lies beyond the share,
// "Stretch" stretches it into the share's part of target. An empty picture draws nothing.
void DrawFieldPicture(TBitmap32& target, TBitmap32& picture, int fit, int direction, double share);
