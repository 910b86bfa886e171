// Effects and parameters of play-list rows.
#include "air/sequencer/SequencerEffect.h"

#include "air/transitions/TransitionTable.h"

#include <algorithm>

namespace SequencerEffect {

namespace {

// The effects of the play list's own; the transitions come from the transition table.
constexpr const char* NoEffect = " ";
constexpr const char* CrawlText = "Crawl Text";
constexpr const char* GoTo = "Go To";
constexpr const char* Gpi = "GPI";

// A transition the play list offers, by its text.
const Transition::Entry* offeredTransition(const QString& text)
{
    // The names are Latin-1 (Entry::Text); a character outside it matches no name.
    const QByteArray name = text.toLatin1();
    const Transition::Entry* e = Transition::FromName(std::string_view(name.constData(), std::size_t(name.size())));
    return e && e->Offered() ? e : nullptr;
}

void appendNames(QStringList& names, Transition::Kind kind)
{
    for (const Transition::Entry* e : Transition::Offered(kind))
        names << e->Text();
}

int integerOr(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

QStringList Names()
{
    // The order the list has always had: the cut and the sized transitions, the crawl, the wipes,
    // then the list's own jumps.
    QStringList names {QString::fromLatin1(NoEffect)};
    appendNames(names, Transition::Kind::Cut);
    appendNames(names, Transition::Kind::Sized);
    names << QString::fromLatin1(CrawlText);
    appendNames(names, Transition::Kind::Wipe);
    names << QString::fromLatin1(GoTo) << QString::fromLatin1(Gpi);
    return names;
}

Kind FromText(const QString& Effect)
{
    const QString text = Effect.trimmed();
    if (text.isEmpty())
        return Kind::Take;
    if (text == QLatin1String(CrawlText))
        return Kind::CrawlText;
    if (text == QLatin1String(GoTo))
        return Kind::GoTo;
    if (text == QLatin1String(Gpi))
        return Kind::Gpi;
    return offeredTransition(text) ? Kind::Transition : Kind::Unknown;
}

Parameter ParseParameter(const QString& Text)
{
    Parameter p;
    const qsizetype semicolon = Text.indexOf(QLatin1Char(';'));
    p.N = std::clamp(integerOr(semicolon < 0 ? Text : Text.left(semicolon), 40), 1, 128);
    p.M = semicolon < 0 ? 25 : std::clamp(integerOr(Text.mid(semicolon + 1), 1), 1, 500);
    return p;
}

TransitionCall Transition(const QString& Effect, const Parameter& P)
{
    const Transition::Entry* entry = offeredTransition(Effect.trimmed());
    if (!entry)
        return {};
    switch (entry->Kind) {
    case Transition::Kind::Sized:
        return {entry->Number, std::max(P.N, entry->Size.Min), P.M};
    case Transition::Kind::Wipe:
        return {entry->Number, 0, P.N};
    default:
        return {entry->Number, 0, 1};
    }
}

int GoToTarget(const QString& ParameterText)
{
    return integerOr(ParameterText, 1);
}

} // namespace SequencerEffect
