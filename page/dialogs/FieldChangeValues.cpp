#include "page/dialogs/FieldChangeValues.h"

#include "medialib/text/TNewFontDialog.h"
#include "page/dialogs/FieldSetupValues.h"
#include "page/fields/FieldType.h"
#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"

#include <algorithm>

namespace {

// A time as the time boxes show it: "Wait" (or any text that is no number), the stored endless
// time and -1 are one value, so a field shown as "Wait" is matched by "Wait".
std::int32_t timeKey(std::int32_t stored)
{
    return stored == -1 ? FieldType::Wait : stored;
}

std::int32_t timeKey(const QString& text)
{
    return timeKey(FieldTimeValue(text));
}

} // namespace

FieldChangeValues::Side::Side()
    : Style(std::make_unique<TNewFontDialog>())
{
}

FieldChangeValues::Side::~Side() = default;
FieldChangeValues::Side::Side(Side&&) noexcept = default;
FieldChangeValues::Side& FieldChangeValues::Side::operator=(Side&&) noexcept = default;

void FieldChangeValues::FillFrom(const FieldType& field)
{
    for (Side* side : {&Old, &New}) {
        side->StartTime = FieldTimeText(field.StartTime);
        side->InEffect = field.InEffect;
        side->InSpeed = field.InSpeed < 0 ? QString() : QString::number(field.InSpeed);
        side->OutEffect = field.OutEffect;
        side->OutSpeed = field.OutSpeed < 0 ? QString() : QString::number(field.OutSpeed);
        side->ShowTime = FieldTimeText(field.ShowTime);
        side->Source = ombrix::storedToUnicode(field.Source);
        side->Style->AssignStyle(&field.GetFontDialog());
        side->Locked = field.Locked != 0;
        side->Alignment = std::min<int>(field.GetAlignment(), 3);
    }
}

bool FieldChangeValues::Matches(const FieldType& field) const
{
    if (field.Mode > 63)
        return false;
    if (Compare[StartTime] && timeKey(field.StartTime) != timeKey(Old.StartTime))
        return false;
    if (Compare[InEffect] && field.InEffect != Old.InEffect)
        return false;
    if (Compare[ShowTime] && timeKey(field.ShowTime) != timeKey(Old.ShowTime))
        return false;
    if (Compare[OutEffect] && field.OutEffect != Old.OutEffect)
        return false;
    if (Compare[Source] && ombrix::storedToUnicode(field.Source) != Old.Source)
        return false;
    if (Compare[Font] && !field.GetFontDialog().SameFont(Old.Style->Font()))
        return false;
    if (Compare[Locked] && (field.Locked != 0) != Old.Locked)
        return false;
    if (Compare[Alignment] && field.GetAlignment() != std::clamp(Old.Alignment, 0, 3))
        return false;
    return true;
}

unsigned FieldChangeValues::ApplyTo(FieldType& field, const std::function<void()>& beforeChange) const
{
    unsigned changed = 0;
    const auto change = [&](Row row) {
        if (!changed && beforeChange)
            beforeChange();
        changed |= 1u << row;
    };
    if (Change[StartTime]) {
        const std::int32_t value = FieldTimeValue(New.StartTime);
        if (field.StartTime != value) {
            change(StartTime);
            field.StartTime = value;
        }
    }
    if (Change[InEffect]) {
        const std::int32_t speed = FieldParameterValue(New.InSpeed);
        if (field.InEffect != New.InEffect || field.InSpeed != speed) {
            change(InEffect);
            field.InEffect = New.InEffect;
            field.InSpeed = speed;
        }
    }
    if (Change[ShowTime]) {
        const std::int32_t value = FieldTimeValue(New.ShowTime);
        if (field.ShowTime != value) {
            change(ShowTime);
            field.ShowTime = value;
        }
    }
    if (Change[OutEffect]) {
        const std::int32_t speed = FieldParameterValue(New.OutSpeed);
        if (field.OutEffect != New.OutEffect || field.OutSpeed != speed) {
            change(OutEffect);
            field.OutEffect = New.OutEffect;
            field.OutSpeed = speed;
        }
    }
    if (Change[Source]) {
        const QByteArray source = ombrix::unicodeToStored(New.Source);
        if (field.Source != source) {
            change(Source);
            field.Source = source;
        }
    }
    if (Change[Font] && !field.GetFontDialog().SameFont(New.Style->Font())) {
        change(Font);
        field.GetFontDialog().Font().Assign(New.Style->Font());
    }
    if (Change[Locked] && (field.Locked != 0) != New.Locked) {
        change(Locked);
        field.Locked = New.Locked ? 1 : 0;
    }
    if (Change[Alignment]) {
        const int alignment = std::clamp(New.Alignment, 0, 3);
        if (field.GetAlignment() != alignment) {
            change(Alignment);
            field.SetAlignment(std::uint8_t(alignment));
        }
    }
    return changed;
}
