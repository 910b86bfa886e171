// The editor window's commands are written as tables: one row a command, with the object name the
// keyboard help and the tests find it by, its caption, its key and what it runs. A key is looked up
// and changed in its row; the code around a table only says where its rows go.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <initializer_list>

namespace editor {

struct ActionRow {
    const char* Name = "";            // object name; empty for none
    const char* Caption = "";         // empty for a command only its key reaches
    QKeySequence Keys {};
    std::function<void()> Run;
    QAction** Keep = nullptr;         // where the window keeps the action it changes later
};

// Makes one action a row, run in Window's context. With a menu the actions go into it (before
// Before when given); without one they belong to the window, which takes those that have a key as
// its own shortcuts.
inline void AddActions(QWidget* Window, QMenu* Menu, std::initializer_list<ActionRow> Rows, QAction* Before = nullptr)
{
    for (const ActionRow& row : Rows) {
        auto* action = new QAction(QString::fromLatin1(row.Caption), Menu ? static_cast<QObject*>(Menu) : Window);
        if (*row.Name)
            action->setObjectName(QString::fromLatin1(row.Name));
        if (!row.Keys.isEmpty())
            action->setShortcut(row.Keys);
        if (row.Run)
            QObject::connect(action, &QAction::triggered, Window, [run = row.Run] { run(); });
        if (Menu)
            Menu->insertAction(Before, action);
        else if (!row.Keys.isEmpty())
            Window->addAction(action);
        if (row.Keep)
            *row.Keep = action;
    }
}

} // namespace editor
