// The playout program's own values under "\Software\Ombrix\Ombrix Air": window placement, panel
// mode, transition choice, stores and logo tabs, read once at start and partly written at exit.
// A plain value with a reader and a writer and no widgets, so the window applies it and tests
// check it without one. Every value read is range-checked where it is read: one out of its range
// keeps the default, as a missing one does, so a damaged key never drives the window.
#pragma once

#include "platform/system/SettingsKeys.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <array>
#include <map>
#include <optional>

struct PlayoutSettings {
    static constexpr const char* RegistryKey = ombrix::SettingsKeys::Playout;
    // More stores than anyone lays out by hand; bounds the window's tab loop.
    static constexpr int MaxStores = 100;
    static constexpr int LogoTabs = 4;
    static constexpr int TimeButtons = 6;
    // Larger than any default crawl settings record.
    static constexpr qsizetype MaxDefMemoryBytes = 64 * 1024;

    // Left, Top, ClientWidth, ClientHeight; read only when "Left" exists (else centred).
    std::optional<QRect> Placement;
    int Tipas = 0; // panel mode 0..2
    std::optional<qint32> PanelColor; // colour of the logo area, as stored
    int ActivePage = 0; // >= 0; the window limits it to its tabs
    int PageCount = 0; // 0: count the "Store" + n subkeys
    bool Query = false; // "Confirm action"
    int Transition = 0; // a transition's number, as the window offers them
    // The size box of every transition that takes a size, by its number, each within the range
    // of its row in the transition table and stored under the transition's name ("Mosaic", ...).
    std::map<int, int> Sizes = DefaultSizes();
    // The size of that transition; 0 for one without a size.
    int Size(int Number) const;
    int CutTime = 0; // 0..255
    // "GPIBtnShow" exists; a first start (none of the values written at exit stored yet, even
    // when stores or ports were prepared under the key) shows them, as the panels are made.
    bool GpiButtonsVisible = true;
    bool Logo = false;
    int LogoActivePage = 0; // 0..3
    std::array<std::optional<QString>, LogoTabs> LogoPanelNames;
    QByteArray DefMemory; // the default crawl settings record
    int TimeButton = 0; // 0..5
    QString Sequencer;
    QString SequencerType;
    // One entry per store (PageCount of them, or as many "Store" + n subkeys as follow on from
    // 0), with the store's "TabName" when it has one.
    QList<std::optional<QString>> StoreNames;

    // Every sized transition at its default size.
    static std::map<int, int> DefaultSizes();
    // The full key of store n's values.
    static QString StoreKey(int N);

    // Reads the key; a key that does not exist gives the defaults and no stores.
    static PlayoutSettings ReadRegistry();
    // The values written at exit: placement, "Tipas", "Query", "Transition", the sizes ("Mosaic",
    // "Blinds"), "Cut Time", "Logo", "DefMemory", and "GPIBtnShow" (written when shown, else deleted), so the
    // buttons a first start showed are still shown once the key exists. One write: all of them
    // land, or none and false.
    bool WriteRegistry() const;
};
