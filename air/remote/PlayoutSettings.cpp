// Reading and writing the playout program's registry values.
#include "air/remote/PlayoutSettings.h"

#include "air/transitions/TransitionTable.h"
#include "platform/system/Registry.h"

#include <QLoggingCategory>

#include <algorithm>
#include <string>
#include <iterator>

namespace {

Q_LOGGING_CATEGORY(lcPlayoutSettings, "ombrix.air.settings")

// Far beyond any screen, yet small enough that sums of them cannot overflow.
constexpr int MaxCoordinate = 100000;
constexpr int MaxClientSize = 32768;

// What WriteRegistry stores at every exit: any of them tells that the program has run here.
// The sizes of the sized transitions are written too.
constexpr const char* ExitValues[] = {"Tipas", "Query", "Transition", "Cut Time", "Logo", "DefMemory"};

QLatin1String latin1(std::string_view name)
{
    return QLatin1String(name.data(), qsizetype(name.size()));
}

class Reader {
public:
    explicit Reader(const ombrix::RegistryKey& key)
        : key_(key)
    {
    }

    // Value stays unchanged when the value is missing, of another kind or outside min..max.
    void integer(const char* name, int& value, int min, int max) const
    {
        const auto stored = key_.readInteger(QLatin1String(name));
        if (!stored)
            return;
        if (*stored < min || *stored > max) {
            qCWarning(lcPlayoutSettings, "settings: \"%s\" = %d is outside %d..%d; ignored", name, *stored, min, max);
            return;
        }
        value = *stored;
    }
    // Value stays unchanged when the value is missing, of another kind or no transition the
    // window offers.
    void transition(const char* name, int& value) const
    {
        const auto stored = key_.readInteger(QLatin1String(name));
        if (!stored)
            return;
        const Transition::Entry* entry = Transition::FromNumber(*stored);
        if (!entry || !entry->Offered()) {
            qCWarning(lcPlayoutSettings, "settings: \"%s\" = %d is no transition of the window; ignored", name,
                *stored);
            return;
        }
        value = *stored;
    }
    void boolean(const char* name, bool& value) const
    {
        if (const auto stored = key_.readInteger(QLatin1String(name)))
            value = *stored != 0;
    }
    void string(const QString& name, QString& value) const
    {
        if (const auto stored = key_.readString(name))
            value = *stored;
    }

private:
    const ombrix::RegistryKey& key_;
};

} // namespace

QString PlayoutSettings::StoreKey(int N)
{
    return QString::fromLatin1(RegistryKey) + QStringLiteral("\\Store") + QString::number(N);
}

PlayoutSettings PlayoutSettings::ReadRegistry()
{
    PlayoutSettings s;
    const ombrix::RegistryKey key(QString::fromLatin1(RegistryKey));
    if (!key.exists())
        return s;
    const Reader read(key);

    if (key.readInteger(QStringLiteral("Left"))) {
        int left = 0, top = 0, width = 0, height = 0;
        read.integer("Left", left, -MaxCoordinate, MaxCoordinate);
        read.integer("Top", top, -MaxCoordinate, MaxCoordinate);
        read.integer("ClientWidth", width, 1, MaxClientSize);
        read.integer("ClientHeight", height, 1, MaxClientSize);
        // A size that is missing or out of range cannot place a window; centring is safer.
        if (width > 0 && height > 0)
            s.Placement = QRect(left, top, width, height);
    }
    read.integer("Tipas", s.Tipas, 0, 2);
    if (const auto color = key.readString(QStringLiteral("PanelColor"))) {
        bool ok = false;
        const qint32 value = color->trimmed().toInt(&ok);
        if (ok)
            s.PanelColor = value;
    }
    read.integer("ActivePage", s.ActivePage, 0, MaxStores - 1);
    read.integer("PageCount", s.PageCount, 0, MaxStores);
    read.boolean("Query", s.Query);
    read.transition("Transition", s.Transition);
    for (const Transition::Entry* sized : Transition::Offered(Transition::Kind::Sized))
        read.integer(std::string(sized->Name).c_str(), s.Sizes[sized->Number], sized->Size.Min, sized->Size.Max);
    read.integer("Cut Time", s.CutTime, 0, 255);
    // Until the program has stored its exit values once, this is its first start, whatever was
    // prepared under the key before it (a sample show's store, ports written by hand): the
    // buttons are shown, as the panels are made.
    const auto stored = [&](QLatin1String name) { return key.kind(name) != ombrix::RegistryKind::None; };
    const auto sizes = Transition::Offered(Transition::Kind::Sized);
    const bool storedBefore
        = std::any_of(std::begin(ExitValues), std::end(ExitValues), [&](const char* name) { return stored(QLatin1String(name)); })
        || std::any_of(sizes.begin(), sizes.end(), [&](const Transition::Entry* e) { return stored(latin1(e->Name)); });
    s.GpiButtonsVisible = !storedBefore || key.kind(QStringLiteral("GPIBtnShow")) != ombrix::RegistryKind::None;
    read.boolean("Logo", s.Logo);
    read.integer("LogoActivePage", s.LogoActivePage, 0, LogoTabs - 1);
    for (int n = 0; n < LogoTabs; ++n) {
        if (const auto name = key.readString(QStringLiteral("LogoPanel%1").arg(n + 1)))
            s.LogoPanelNames[std::size_t(n)] = *name;
    }
    if (const auto record = key.readBinary(QStringLiteral("DefMemory"))) {
        if (record->size() <= MaxDefMemoryBytes)
            s.DefMemory = *record;
        else
            qCWarning(lcPlayoutSettings, "settings: \"DefMemory\" of %lld bytes is no crawl record; ignored",
                static_cast<long long>(record->size()));
    }
    read.integer("TimeButton", s.TimeButton, 0, TimeButtons - 1);
    read.string(QStringLiteral("Sequencer"), s.Sequencer);
    read.string(QStringLiteral("SequencerType"), s.SequencerType);

    int stores = s.PageCount;
    if (stores == 0) {
        while (stores < MaxStores && ombrix::RegistryKey::exists(StoreKey(stores)))
            ++stores;
    }
    for (int n = 0; n < stores; ++n)
        s.StoreNames.append(ombrix::RegistryKey(StoreKey(n)).readString(QStringLiteral("TabName")));
    return s;
}

std::map<int, int> PlayoutSettings::DefaultSizes()
{
    std::map<int, int> sizes;
    for (const Transition::Entry* sized : Transition::Offered(Transition::Kind::Sized))
        sizes[sized->Number] = sized->Size.Default;
    return sizes;
}

int PlayoutSettings::Size(int Number) const
{
    const auto found = Sizes.find(Number);
    return found != Sizes.end() ? found->second : 0;
}

bool PlayoutSettings::WriteRegistry() const
{
    // One write of the key's file: on a full disk the values of the last exit stay whole.
    ombrix::RegistryChange change(QString::fromLatin1(RegistryKey));
    auto integer = [&](const char* name, qint32 value) { change.writeInteger(QLatin1String(name), value); };
    if (Placement) {
        integer("Left", Placement->left());
        integer("Top", Placement->top());
        integer("ClientWidth", Placement->width());
        integer("ClientHeight", Placement->height());
    }
    integer("Tipas", Tipas);
    integer("Query", Query ? 1 : 0);
    integer("Transition", Transition);
    for (const Transition::Entry* sized : Transition::Offered(Transition::Kind::Sized))
        change.writeInteger(latin1(sized->Name), Size(sized->Number));
    integer("Cut Time", CutTime);
    integer("Logo", Logo ? 1 : 0);
    // Present means shown: a Boolean whose value is not read.
    if (GpiButtonsVisible)
        integer("GPIBtnShow", 1);
    else
        change.deleteValue(QStringLiteral("GPIBtnShow"));
    change.writeBinary(QStringLiteral("DefMemory"), DefMemory);
    const bool ok = change.commit();
    if (!ok)
        qCWarning(lcPlayoutSettings, "settings: the values of %s at exit could not be written; those of the last exit are kept",
            RegistryKey);
    return ok;
}
