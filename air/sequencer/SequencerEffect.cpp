// Effects and parameters of play-list rows.
#include "air/sequencer/SequencerEffect.h"

#include "air/transitions/Transitions.h"

#include <algorithm>

namespace SequencerEffect {

namespace {

struct Entry {
    const char* name;
    Kind kind;
};
constexpr Entry Entries[] = {
    {" ", Kind::Take},
    {"Cut", Kind::Cut},
    {"Mosaic", Kind::Mosaic},
    {"Blinds", Kind::Blinds},
    {"Crawl Text", Kind::CrawlText},
    {"Wipe In", Kind::WipeIn},
    {"Wipe Out", Kind::WipeOut},
    {"Wipe Up", Kind::WipeUp},
    {"Wipe Down", Kind::WipeDown},
    {"Go To", Kind::GoTo},
    {"GPI", Kind::Gpi},
};

int integerOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QStringList Names()
{
    QStringList names;
    for (const Entry& e : Entries)
        names << QString::fromLatin1(e.name);
    return names;
}

Kind FromText(const QString& Effect)
{
    const QString text = Effect.trimmed();
    if (text.isEmpty())
        return Kind::Take;
    for (const Entry& e : Entries)
        if (text == QLatin1String(e.name))
            return e.kind;
    return Kind::Unknown;
}

Parameter ParseParameter(const QString& Text)
{
    Parameter p;
    const qsizetype semicolon = Text.indexOf(QLatin1Char(';'));
    p.N = std::clamp(integerOr(semicolon < 0 ? Text : Text.left(semicolon), 40), 1, 128);
    p.M = semicolon < 0 ? 25 : std::clamp(integerOr(Text.mid(semicolon + 1), 1), 1, 500);
    return p;
}

TransitionCall Transition(Kind Effect, const Parameter& P)
{
    switch (Effect) {
    case Kind::Mosaic:
        return {Transition::Mosaic, std::max(P.N, 4), P.M};
    case Kind::Blinds:
        return {Transition::Blinds, std::max(P.N, 4), P.M};
    case Kind::WipeIn:
        return {Transition::WipeIn, 0, P.N};
    case Kind::WipeOut:
        return {Transition::WipeOut, 0, P.N};
    case Kind::WipeUp:
        return {Transition::WipeUp, 0, P.N};
    case Kind::WipeDown:
        return {Transition::WipeDown, 0, P.N};
    case Kind::Cut:
        return {Transition::Cut, 0, 1};
    default:
        return {};
    }
}

int GoToTarget(const QString& ParameterText)
{
    return integerOr(ParameterText, 1);
}

} // namespace SequencerEffect
