// The editor window as a page designer drives it in the window tests: shown at 100 %, active,
// the keyboard on the page, every command reached by QTest's mouse and keys.
#pragma once

#include "editor/canvas/TCanvasView.h"
#include "editor/forms/TForm1.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace editor::test {

using ombrix::test::waitFor;

// Runs Action on the next modal dialog once its own loop shows it; Seen reports it ran.
inline void whenModal(std::function<void(QWidget*)> Action, bool* Seen)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, Action, Seen] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            *Seen = true;
            Action(dialog);
        }
    });
    poll->start();
}

inline QString letters(const TTitle& Page)
{
    QString text;
    for (const TRaide* l = Page.FirstChar; l; l = l->Next)
        if (!l->IsLineEnd())
            text += QChar(l->Char);
    return text;
}

inline const TRaide* letter(const TTitle& Page, char16_t Char)
{
    for (const TRaide* l = Page.FirstChar; l; l = l->Next)
        if (l->Char == Char)
            return l;
    return nullptr;
}

inline QAction* menuItem(QMenu* Menu, const QString& Text)
{
    for (QAction* item : Menu->actions())
        if (item->text() == Text)
            return item;
    return nullptr;
}

// The window shown at 100 %, active, the keyboard on the page.
class Designer {
public:
    explicit Designer(TMemoryLayer* Layer = nullptr)
        : form(Layer)
    {
        form.LoadSettings(ParseEditorCommandLine({}));
        form.resize(1500, 1100);
        form.show();
        form.activateWindow();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The first activation places the caret and opens the Objects window.
        EXPECT_TRUE(waitFor([this] { return form.LayerForm() != nullptr; }));
        form.activateWindow();
        QApplication::setActiveWindow(&form);
        QLineEdit* scale = form.ScaleCombo()->lineEdit();
        scale->selectAll();
        QTest::keyClicks(scale, QStringLiteral("100"));
        QTest::keyClick(scale, Qt::Key_Return);
        // The keys typed into the scale box went there as events: the keyboard stayed on the
        // page, where the first activation put it.
        EXPECT_TRUE(waitFor([this] { return QApplication::focusWidget() == form.KeyboardEdit(); }))
            << "the keyboard is on " << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
    }
    TTitle& page() { return *form.Failas()->Title; }
    QWidget* viewport() { return form.Canvas()->viewport(); }
    // A page point (canvas pixels) in the canvas' widget coordinates.
    QPoint at(QPointF Point)
    {
        const QRect shown = form.Canvas()->ImageToView(QRect(0, 0, 1000, 1000));
        return (QPointF(shown.topLeft()) + Point + QPointF(0.5, 0.5)).toPoint();
    }
    void click(QPointF Point, Qt::MouseButton Button = Qt::LeftButton)
    {
        QTest::mouseClick(viewport(), Button, Qt::NoModifier, at(Point));
    }
    // A right click as the window system delivers it, so the context menu event follows.
    void rightClick(QPointF Point)
    {
        const QPoint inWindow = viewport()->mapTo(&form, at(Point));
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, Qt::NoModifier, inWindow);
    }
    void drag(QPointF From, QPointF To)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, at(From));
        QTest::mouseMove(viewport(), at((From + To) / 2));
        QTest::mouseMove(viewport(), at(To));
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at(To));
    }
    void key(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : form.KeyboardEdit(), Qt::Key(Key), Modifiers);
    }
    void type(const QString& Text) { QTest::keyClicks(form.KeyboardEdit(), Text); }
    void tool(const char* Name) { form.findChild<QAction*>(QString::fromLatin1(Name))->trigger(); }
    // Edit > Insert > Rectangle, then the rectangle drawn with the mouse.
    TGrafika* drawRectangle(QPointF From, QPointF To)
    {
        auto* insert = form.findChild<QMenu*>(QStringLiteral("InsertMenu"));
        menuItem(insert, QStringLiteral("Rectangle"))->trigger();
        const int before = page().ObjectCount();
        drag(From, To);
        EXPECT_EQ(page().ObjectCount(), before + 1);
        return page().Objects().isEmpty() ? nullptr : page().Objects().back();
    }
    QMenu* menu(const QString& Title) { return form.EditorMenu(Title); }
    // The page type picked with the mouse from Options > Title Type, as a designer does; a menu
    // leaves the keyboard where it was, on the page.
    void pageType(int Type)
    {
        QMenuBar* bar = form.menuBar();
        QMenu* options = menu(QStringLiteral("&Options"));
        auto* types = form.findChild<QMenu*>(QStringLiteral("TitleType"));
        ASSERT_TRUE(options && types);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(options->menuAction()).center());
        ASSERT_TRUE(waitFor([options] { return options->isVisible(); }));
        QTest::mouseClick(options, Qt::LeftButton, Qt::NoModifier,
                          options->actionGeometry(types->menuAction()).center());
        ASSERT_TRUE(waitFor([types] { return types->isVisible(); }));
        ASSERT_LT(Type, types->actions().size());
        QTest::mouseClick(types, Qt::LeftButton, Qt::NoModifier,
                          types->actionGeometry(types->actions().at(Type)).center());
        EXPECT_TRUE(waitFor([options] { return !options->isVisible(); }));
    }

    TForm1 form;
};

} // namespace editor::test
