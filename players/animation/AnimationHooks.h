// The two seams of the animated page player towards work that lives elsewhere: the in and out
// effects of data fields, and the clips and picture sequences placed on a page. A program installs
// its own at start-up; until then the defaults below play a field's value through the field's own
// effect renderer and play clips through the media library's frame sources.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class FieldType;
class TFrameSource;
class TGrafika;

struct TAnimationHooks {
    // Runs one frame of the field's in/out effect over the picture its refresh left in the field
    // and in its object's bitmap; true when the object's picture changed. Clears EffectActive when
    // the cycle has run out.
    std::function<bool(FieldType& Field)> RenderEffectFrame;
    // The frame source of a clip or picture sequence object (kind 3), buffered and ready; null
    // when the object has no playable file.
    std::function<std::unique_ptr<TFrameSource>(TGrafika& Object)> OpenClip;
    // Tells the operator what a page cannot play (a missing source or clip) in a warning that
    // closes itself after Milliseconds; the player never waits for it. Called on the thread that
    // sets the page up. Unset, the text goes to the log only.
    std::function<void(const QString& Text, int Milliseconds)> ShowTimedMessage;
};

// The hooks in force (GUI thread sets them before a player opens; the renderers only read them).
// How long a page's "not found" warning stays up.
constexpr int SourceMissingMessageMs = 2000;
TAnimationHooks& AnimationHooks();
// The warning for a clip or sequence that a player window cannot play, the same from every player:
// "Clip <name> cannot be played: <reason>".
QString ClipFailureMessage(const QString& FileName, const QString& Reason);

// The defaults: the field's stored in and out effects (FieldType::RenderEffectFrame), and
// ".avi"/".mov" through TAviSource, ".tga"/".png" through TTGASource, other files nothing.
// CutEffectFrame is the plain cut: the refreshed picture stands and the cycle ends at once.
bool FieldEffectFrame(FieldType& Field);
bool CutEffectFrame(FieldType& Field);
std::unique_ptr<TFrameSource> OpenClipSource(TGrafika& Object);
