// The in and out effects of a static data field: their stored names, their durations in frames,
// and what one step of each shows. A value cycle brings a value in with its in effect, holds it for
// the show time and takes it out with its out effect; FieldType::RenderEffectFrame runs the cycle
// one output frame per call and draws the steps described here.
//
// Every step is worked out for both fields of an interlaced frame: the second field shows the
// effect one step (or half a step) further, so moves and wipes run smoothly on air. A step is
// a plain description (how much alpha, where the picture goes, which bands are revealed), so the
// arithmetic can be checked without drawing; DrawFieldEffectStep turns it into pixels.
//
// Parameters come from page files that older editors wrote, where -1 stands for "never set" and
// 0 for an empty box: every parameter below 1 counts as 1, because every effect divides by it.
// Durations are 64-bit frame counts and never overflow, whatever the stored values.
#pragma once

#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>

#include <cstdint>

enum class FieldEffect : std::uint8_t {
    Cut,
    Off,
    Mixing,
    TeleType,
    CrawlLeft,
    CrawlRight,
    RollUp,
    RollDown,
    WipeLeft,
    WipeRight,
    WipeUp,
    WipeDown,
    SplitHorizontalOut,
    SplitHorizontalIn,
    SplitVerticalOut,
    SplitVerticalIn,
};

// What an effect does, which decides its length and the parameter the dialogs ask for.
enum class FieldEffectFamily : std::uint8_t {
    Plain,   // "Cut" and "Off": no steps of their own
    Fade,    // "Mixing"
    Type,    // "TeleType"
    Crawl,   // the picture moves in or out sideways
    Roll,    // the picture moves in or out up or down
    Band,    // the wipes and splits: bands of the picture revealed or kept
};
FieldEffectFamily FieldEffectFamilyOf(FieldEffect effect);
// A stored name's family; a name no effect has plays as "Cut" or "Off" and is Plain.
FieldEffectFamily FieldEffectFamilyOf(const QByteArray& name);

// The stored name ("Cut", "Crawl Left", "Split Vertical In", ...).
QByteArray FieldEffectName(FieldEffect effect);
// The names the settings dialogs offer, in their order: in effects start with "Cut", out effects
// with "Off" and have no "TeleType".
const QList<QByteArray>& FieldInEffectNames();
const QList<QByteArray>& FieldOutEffectNames();
// A stored name as an in effect: anything the in list does not hold plays as "Cut".
FieldEffect FieldInEffect(const QByteArray& name);
// A stored name as an out effect: anything the out list does not hold plays as "Off".
FieldEffect FieldOutEffect(const QByteArray& name);

// The parameter an effect runs with: the stored one, or 1 when it is below 1.
inline std::int32_t FieldEffectSpeed(std::int32_t stored) { return stored < 1 ? 1 : stored; }

// Frames the in effect takes on a W x H field; chars counts the characters "TeleType" types.
std::int64_t FieldInDuration(FieldEffect effect, std::int32_t speed, int W, int H, std::int64_t chars);
// Frames the out effect takes: 1 for "Cut" (the picture stays for one frame), 0 for "Off".
std::int64_t FieldOutDuration(FieldEffect effect, std::int32_t speed, int W, int H);

// The length a value cycle reckons for an effect by name (picture animations end with it), by its
// family: the parameter for "Mixing", the wipes and the splits, W div 2p for a crawl and H div 2p
// for a roll, p per character for "TeleType", 0 for the rest ("Cut", "Off" and unknown names).
std::int64_t EffectDuration(const QByteArray& name, std::int32_t speed, int W, int H, std::int64_t chars);

// What one field of one effect step shows of the full picture P.
struct FieldEffectStep {
    enum Kind : std::uint8_t {
        None,     // not drawn: the effect is over, or this field has no further step
        Fade,     // P with every alpha multiplied by Factor / 256
        Move,     // P with its top-left corner at Offset, clipped
        Reveal,   // P's pixels inside Bands (x, y, width, height), nothing elsewhere
        Type,     // the text box with only its first Chars characters ("TeleType")
    };
    Kind kind = None;
    int Factor = 0;
    QPoint Offset;
    QRect Bands[2];
    std::int32_t Chars = 0;

    bool Drawn() const { return kind != None; }
};

// Step k (frames into the in effect, 0 <= k < the in duration) and its second field.
FieldEffectStep FieldInStep(FieldEffect effect, std::int64_t k, std::int32_t speed, int W, int H);
FieldEffectStep FieldInSecondField(FieldEffect effect, std::int64_t k, std::int32_t speed, int W, int H);
// Step j of the out effect (frames after the show time) and its second field. "Cut" and "Off"
// have no steps of their own; a step past the effect's end is None.
FieldEffectStep FieldOutStep(FieldEffect effect, std::int64_t j, std::int32_t speed, int W, int H);
FieldEffectStep FieldOutSecondField(FieldEffect effect, std::int64_t j, std::int32_t speed, int W, int H);

// Draws a Fade, Move or Reveal step of picture into target's rows firstRow, firstRow + rowStep,
// ... (every row by default); the caller has cleared those rows and sized target like picture.
// Other kinds draw nothing.
void DrawFieldEffectStep(const FieldEffectStep& step, const TBitmap32& picture, TBitmap32& target, int firstRow = 0,
    int rowStep = 1);
// The first row of an object that carries the second field (the odd output lines, every other row
// from there) when the object's top lies on output line objectTop.
int SecondFieldFirstRow(int objectTop);
