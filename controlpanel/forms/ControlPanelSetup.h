// The control panel's window set-up file: an XML document of the window's placement and the GPI
// ports in use. Reading and writing are kept apart from the window so that any bytes can be
// checked without one; the reader accepts only what it can vouch for.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// One element of a "Setup" node, in document order (the window applies them in that order).
struct TSetupEntry {
    QString Name;   // "Left", "Top", "Width", "Height", "WindowState", "GPIDevice1", "GPIDevice2"
    int Value = 0;
};

struct TControlPanelSetup {
    std::vector<TSetupEntry> Entries;
};

struct TSetupReadResult {
    bool ok = false;
    QString error;
};

namespace ControlPanelSetup {

constexpr const char* ApplicationName = "Ombrix Control Panel";
// A real file is a few hundred bytes; anything far larger is not ours.
constexpr qsizetype MaxFileBytes = 64 * 1024;

// Parses Bytes into Setup (cleared first only on success). Elements with an unknown name, a value
// that is not a plain decimal integer or one outside its range are skipped; a document that is
// not XML, is too large, or has a foreign root fails and leaves Setup as it was.
TSetupReadResult Read(const QByteArray& Bytes, TControlPanelSetup& Setup);

// The document for the given values: the window's normal placement and state, and the port
// numbers of the GPI devices whose ports are open (0 or less: not written).
QByteArray Write(int Left, int Top, int Width, int Height, int WindowState, int GpiPort1, int GpiPort2);
// The same with the placement given as entries (those not of the placement are left out), in
// their order: a run that must not change the stored place writes back the entries it read.
QByteArray Write(const std::vector<TSetupEntry>& Placement, int GpiPort1, int GpiPort2);
// "Left", "Top", "Width", "Height" or "WindowState".
bool IsPlacement(const QString& Name);

// Where the file is written: the config folder, named after the program ("<name>.setup").
QString ConfigFileName();
// Beside the program: read only when the config folder has none.
QString ProgramFileName();
// The file to read: the config folder's when it exists, else the one beside the program.
QString FileToRead();

} // namespace ControlPanelSetup
