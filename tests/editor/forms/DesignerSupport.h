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
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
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

// A fast double click at Point of Window as a screen delivers it: the second press comes 100 ms
// after the first, once the window has handled the first click (QTest's own double click sends
// all four events before the window handles any).
inline void doubleClickAt(QWindow* Window, QPoint Point)
{
    const QPointF global = Window->mapToGlobal(QPointF(Point));
    const auto click = [&] {
        qt_handleMouseEvent(Window, QPointF(Point), global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                            Qt::NoModifier, QTest::lastMouseTimestamp);
        qt_handleMouseEvent(Window, QPointF(Point), global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                            Qt::NoModifier, QTest::lastMouseTimestamp);
    };
    QTest::lastMouseTimestamp += 1;
    click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QTest::lastMouseTimestamp += 100;
    click();
    // No later click joins this one.
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    QCoreApplication::processEvents();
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
        // Enter in the scale box hands the keyboard back to the page.
        enterScale(QStringLiteral("100"));
        EXPECT_TRUE(waitFor([this] { return QApplication::focusWidget() == form.KeyboardEdit(); }))
            << "the keyboard is on " << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
    }
    TTitle& page() { return *form.Failas()->Title; }
    QWidget* viewport() { return form.Canvas()->viewport(); }
    // A left click at Point of Widget as the window system delivers it: the widget under the
    // pointer gets it, and a widget that takes the focus by clicks takes it.
    void clickOn(QWidget* Widget, QPoint Point)
    {
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, Widget->mapTo(&form, Point));
    }
    void clickOn(QWidget* Widget) { clickOn(Widget, Widget->rect().center()); }
    // Keys go where the keyboard is.
    QWidget* focused()
    {
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus) << "nothing has the keyboard";
        return focus ? focus : &form;
    }
    // The scale box clicked, its text selected and replaced by Text, then Enter.
    void enterScale(const QString& Text)
    {
        clickOn(form.ScaleCombo());
        EXPECT_TRUE(waitFor([this] { return form.ScaleCombo()->hasFocus(); })) << "the scale box took no keyboard";
        QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused(), Text);
        QTest::keyClick(focused(), Qt::Key_Return);
    }
    // The canvas has handled what a new scale posts: its scroll bars came or went with it.
    bool canvasSettled()
    {
        return waitFor([this] {
            const QScrollBar* bars[] = {form.Canvas()->horizontalScrollBar(), form.Canvas()->verticalScrollBar()};
            for (const QScrollBar* bar : bars)
                if (bar->isVisible() != (bar->maximum() > 0))
                    return false;
            return true;
        });
    }
    // One notch of the wheel over a page point, to the widget under the pointer.
    void wheel(QPointF Point, bool Up)
    {
        const QPoint global = viewport()->mapToGlobal(at(Point));
        QWidget* under = form.childAt(form.mapFromGlobal(global));
        ASSERT_TRUE(under);
        QWheelEvent event(under->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, Up ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &event);
    }
    // "Scale to fit" clicked.
    void fit()
    {
        auto* button = form.findChild<QToolButton*>(QStringLiteral("ToolButton10"));
        ASSERT_TRUE(button);
        clickOn(button);
        ASSERT_TRUE(canvasSettled());
    }
    // A page point (canvas pixels) in the canvas' widget coordinates.
    QPoint at(QPointF Point)
    {
        const QRect shown = form.Canvas()->ImageToView(QRect(0, 0, 1000, 1000));
        return (QPointF(shown.topLeft()) + Point + QPointF(0.5, 0.5)).toPoint();
    }
    // A page point in the window's coordinates: the window system gives a click there to the
    // widget under the pointer (the canvas, or a frame over it).
    QPoint inWindow(QPointF Point) { return viewport()->mapTo(&form, at(Point)); }
    void click(QPointF Point, Qt::MouseButton Button = Qt::LeftButton)
    {
        QTest::mouseClick(form.windowHandle(), Button, Qt::NoModifier, inWindow(Point));
    }
    // A right click as the window system delivers it, so the context menu event follows.
    void rightClick(QPointF Point)
    {
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, Qt::NoModifier, inWindow(Point));
    }
    // Pressed, moved and released: the widget that took the press gets the moves and the release.
    void drag(QPointF From, QPointF To)
    {
        QTest::mousePress(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow(From));
        QTest::mouseMove(form.windowHandle(), inWindow((From + To) / 2));
        QTest::mouseMove(form.windowHandle(), inWindow(To));
        QTest::mouseRelease(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow(To));
    }
    void key(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : form.KeyboardEdit(), Qt::Key(Key), Modifiers);
    }
    void type(const QString& Text) { QTest::keyClicks(focused(), Text); }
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
