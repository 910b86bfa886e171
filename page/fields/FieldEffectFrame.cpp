// The per-frame effect renderer of a static data field: one call per output frame draws the
// current step of the value cycle (blank before the start time, in effect, show time, out effect)
// from the field's full picture into its object's bitmap.
#include "page/fields/FieldType.h"

#include "page/fields/FieldEffect.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

std::int64_t FieldType::TypedLength() const
{
    return textBox_->FormatText(GetText()).size();
}

int FieldType::OutputTop() const
{
    if (!owner_)
        return 0;
    const double top = std::nearbyint(owner_->FieldTop());
    return int(std::clamp(top, double(INT_MIN), double(INT_MAX)));
}

void FieldType::drawSecondField(const FieldEffectStep& step, const TBitmap32& picture, TBitmap32& object)
{
    if (!step.Drawn())
        return;
    // The second field's rows are drawn again with the next step; the others keep this one.
    const int first = SecondFieldFirstRow(OutputTop());
    for (int y = first; y < object.Height(); y += 2)
        std::fill_n(object.ScanLine(y), object.Width(), Color32(0));
    DrawFieldEffectStep(step, picture, object, first, 2);
}

bool FieldType::RenderEffectFrame(bool hold)
{
    std::lock_guard<std::recursive_mutex> lock(textBox_->Lock);
    if (Mode >= ModeRoll || !EffectActive || !owner_)
        return false;
    TBitmap32& object = owner_->FieldBitmap();
    const std::int64_t F = FrameCount;

    // A waiting in effect is asked to start now.
    if (RestartPending && F < EffectStartTime) {
        EffectStartTime = FrameCount;
        RestartPending = 0;
    }
    const std::int64_t Y = EffectStartTime;
    const int W = Width(), H = Height();
    const FieldEffect in = FieldInEffect(InEffect);
    const std::int64_t A = FieldInDuration(in, InSpeed, W, H, in == FieldEffect::TeleType ? TypedLength() : 0);

    if (ValuePending) {
        if (F < Y) {
            // Withdrawn before it was shown: the field stays empty and the cycle stops here.
            object.Clear(0);
            EffectStartTime = Wait;
            return false;
        }
        // The show time ends now; the out effect follows.
        const std::int64_t d = std::max<std::int64_t>(0, F - Y - A);
        if (d < EffectShowTime) {
            EffectShowTime = std::int32_t(d);
            ValuePending = 0;
        }
    }

    const std::int64_t k = F - Y;
    // A negative show time from an odd page counts as none.
    const std::int64_t Z = std::max<std::int32_t>(0, EffectShowTime);
    // The object takes the full picture's size; a step that draws every pixel (a fade) needs no
    // clearing first.
    auto emptyObject = [&](const FieldEffectStep& step) {
        object.SetSize(W, H);
        if (step.kind != FieldEffectStep::Fade)
            object.Clear(0);
    };
    auto drawSteps = [&](const FieldEffectStep& first, const FieldEffectStep& second) {
        TBitmap32& P = SavedPicture();
        CopyPixels(*this, P);
        emptyObject(first);
        DrawFieldEffectStep(first, P, object);
        drawSecondField(second, P, object);
    };
    bool changed = true;
    if (F < Y) {
        emptyObject({});
    } else if (k < A) {
        const FieldEffectStep step = FieldInStep(in, k, InSpeed, W, H);
        if (step.kind == FieldEffectStep::Type) {
            TypedChars = step.Chars;
            emptyObject(step);
            textBox_->SetForDesigner(owner_ && owner_->FieldEditMarks());
            textBox_->SetDrawMode(DrawMode::Blend);
            textBox_->Render(TypedChars);
            object.Draw(0, 0, *textBox_);
        } else {
            drawSteps(step, FieldInSecondField(in, k, InSpeed, W, H));
        }
    } else if (Z == Wait || k < A + Z) {
        // Show time: the object shows the full picture.
        CopyPixels(*this, object);
    } else {
        const std::int64_t j = k - A - Z;
        const FieldEffect out = FieldOutEffect(OutEffect);
        const FieldEffectStep step = FieldOutStep(out, j, OutSpeed, W, H);
        if (out == FieldEffect::Cut) {
            // The picture stays for this last frame of the cycle.
            CopyPixels(*this, object);
            EffectActive = 0;
        } else if (step.Drawn()) {
            drawSteps(step, FieldOutSecondField(out, j, OutSpeed, W, H));
        } else {
            emptyObject({});
            EffectActive = 0;
            // "Off" ends at once; any other effect that has run out sends the emptied picture
            // out once more.
            changed = out == FieldEffect::Off || j - FieldOutDuration(out, OutSpeed, W, H) <= 1;
        }
    }
    if (!hold && FrameCount < Wait)
        ++FrameCount;
    return changed;
}

bool FieldType::EffectWaiting() const
{
    std::lock_guard<std::recursive_mutex> lock(textBox_->Lock);
    if (!EffectActive || EffectShowTime != Wait || ValuePending || RestartPending || EffectStartTime == Wait)
        return false;
    const FieldEffect in = FieldInEffect(InEffect);
    const std::int64_t A =
        FieldInDuration(in, InSpeed, Width(), Height(), in == FieldEffect::TeleType ? TypedLength() : 0);
    // FrameCount has moved on past the frame just rendered.
    return std::int64_t(FrameCount) - 1 > std::int64_t(EffectStartTime) + A;
}
