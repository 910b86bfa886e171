// The play list the playout window's "Play List" button opens (TPlayList implements it). The
// window hands it the last list file, the logo on air and the take callback, and reads back what
// to remember; the program installs the factory, so the window never includes the play list.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;
class TTitlePanel;

class IPlayList {
public:
    virtual ~IPlayList() = default;
    // Runs the list modally; Take is called with a panel or with an object whose "Tag" property
    // is a GPI number.
    virtual void Exec(
        const QString& FileName, TTitlePanel* CurrentLogo, bool RunAtTime, std::function<void(QObject*)> Take)
        = 0;
    virtual QString FileName() const = 0;
    virtual bool RunAtTime() const = 0;
};
using PlayListFactory = std::function<std::unique_ptr<IPlayList>(QWidget* Parent)>;
