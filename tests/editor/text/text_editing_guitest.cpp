// The main window's text editing end to end: keys and an input method's text through the hidden
// focus proxy reach the page, and a text block marked with the mouse, dragged and undone gives
// back the page, the caret and the tool.
#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/forms/TForm1.h"
#include "editor/text/TFormaF7.h"
#include "medialib/text/TFont.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString text(const TTitle& page)
{
    QString s;
    for (const TRaide* l = page.FirstChar; l; l = l->Next)
        s += l->Char == 10 ? QChar('|') : QChar(l->Char);
    return s;
}

class EditorText : public testing::Test {
protected:
    EditorText()
    {
        ombrix::test::freshConfigDir();
        form.LoadSettings(ParseEditorCommandLine({}));
        form.resize(1400, 1000);
        form.show();
        form.activateWindow();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The first activation places the caret and opens the Objects window.
        EXPECT_TRUE(ombrix::test::waitFor([this] { return form.LayerForm() != nullptr; }));
        form.activateWindow();
        QApplication::setActiveWindow(&form);
        // 100 % typed into the scale box as a designer does; Enter hands the keyboard back to the page.
        clickOn(form.ScaleCombo());
        EXPECT_TRUE(ombrix::test::waitFor([this] { return form.ScaleCombo()->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("100"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(ombrix::test::waitFor([this] { return QApplication::focusWidget() == form.KeyboardEdit(); }));
        EXPECT_TRUE(ombrix::test::waitFor([this] { return form.ScaleCombo()->currentText() == QStringLiteral("100%"); }));
        QApplication::processEvents();
    }
    // A left click on Widget as the window system delivers it: the widget under the pointer gets
    // it, and a widget that takes the focus by clicks takes it.
    void clickOn(QWidget* Widget)
    {
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, Widget->mapTo(&form, Widget->rect().center()));
    }
    // A mouse event on the canvas at a point of the page (image pixels).
    void mouse(QEvent::Type Type, QPointF Point, Qt::MouseButtons Buttons)
    {
        const QRect shown = form.Canvas()->ImageToView(QRect(0, 0, 1000, 1000));
        const QPointF view = QPointF(shown.topLeft()) + Point + QPointF(0.5, 0.5);
        ASSERT_EQ(form.Canvas()->ViewToImage(view).toPoint(), (Point + QPointF(0.5, 0.5)).toPoint());
        QMouseEvent event(Type, view, form.Canvas()->viewport()->mapToGlobal(view),
                          Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
        QApplication::sendEvent(form.Canvas()->viewport(), &event);
    }
    // A key as the keyboard sends it to the focused widget: press, then release.
    static void key(QWidget* Widget, int Key, const QString& Text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, Text);
        QApplication::sendEvent(Widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
        QApplication::sendEvent(Widget, &release);
    }
    static void type(QWidget* Widget, const QString& Text)
    {
        for (QChar c : Text)
            key(Widget, c.toUpper().unicode(), QString(c));
    }
    void drag(QPointF From, QPointF To)
    {
        mouse(QEvent::MouseButtonPress, From, Qt::LeftButton);
        mouse(QEvent::MouseMove, (From + To) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, To, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, To, Qt::NoButton);
    }

    TForm1 form {nullptr};
};

} // namespace

TEST_F(EditorText, TypingThroughTheFocusProxyReachesThePage)
{
    TTitle& page = *form.Failas()->Title;
    QLineEdit* proxy = form.KeyboardEdit();
    ASSERT_TRUE(proxy);
    type(proxy, "Hi");
    EXPECT_EQ(text(page), "Hi|");
    EXPECT_TRUE(page.Modified);
    EXPECT_TRUE(proxy->text().isEmpty());
    ASSERT_TRUE(page.CurrentChar);
    EXPECT_EQ(form.Caret()->GetX(), page.CurrentChar->Rect.left());

    // An input method's text: a character beyond one UTF-16 unit is one letter.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUcs4(U"\U0001F600"));
    QApplication::sendEvent(proxy, &commit);
    EXPECT_EQ(text(page), QStringLiteral("Hi\uFFFD|"));
    EXPECT_TRUE(proxy->text().isEmpty());

    // The input method is told where the page's caret is, not where the hidden edit stands.
    const QRect cursor = proxy->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRect shownCaret = form.Canvas()->ImageToView(QRect(form.Caret()->GetX(), form.Caret()->GetY(), 1, 1));
    EXPECT_EQ(proxy->mapToGlobal(cursor.topLeft()), form.Canvas()->viewport()->mapToGlobal(shownCaret.topLeft()));

    // Editing keys act on the page, not on the hidden text.
    key(proxy, Qt::Key_Left);
    EXPECT_EQ(page.CurrentChar->Char, u'\uFFFD');
    key(proxy, Qt::Key_Backspace);
    EXPECT_EQ(text(page), QStringLiteral("H\uFFFD|"));
    key(proxy, Qt::Key_Return);
    EXPECT_EQ(page.CurrentChar->Char, u'\uFFFD');
    EXPECT_GT(page.CurrentChar->Rect.top(), page.FirstChar->Rect.top());
    EXPECT_TRUE(proxy->text().isEmpty());

    // Tab is a tab stop on the page, not a step to the next control.
    const int before = form.Caret()->GetX();
    key(proxy, Qt::Key_Tab);
    EXPECT_GT(form.Caret()->GetX(), before);
    EXPECT_EQ(QApplication::focusWidget(), proxy);

    // Each edit is a level: undone one by one back to the typed word.
    form.UndoExecute();
    EXPECT_EQ(text(page), QStringLiteral("H\uFFFD|"));
    form.UndoExecute();
    EXPECT_EQ(text(page), QStringLiteral("Hi\uFFFD|"));
    form.RedoExecute();
    EXPECT_EQ(text(page), QStringLiteral("H\uFFFD|"));
}

TEST_F(EditorText, UndoAfterABlockMoveRestoresPageCaretAndTool)
{
    TTitle& page = *form.Failas()->Title;
    form.Caret()->MoveTo(100, 100);
    type(form.KeyboardEdit(), "AB");
    ASSERT_EQ(text(page), "AB|");
    ASSERT_EQ(page.FirstChar->Rect.topLeft(), QPoint(100, 100));

    // The selection tool marks a block round the letters.
    form.SetTool(2);
    EXPECT_FALSE(form.Caret()->Visible);
    drag(QPointF(90, 90), QPointF(300, 220));
    QRectF block;
    ASSERT_TRUE(form.TextBlockRect(block));
    EXPECT_TRUE(page.FirstChar->Selected);
    // A click is no block.
    form.DropTextBlock();
    drag(QPointF(400, 400), QPointF(402, 402));
    EXPECT_FALSE(form.TextBlockRect(block));
    drag(QPointF(90, 90), QPointF(300, 220));
    ASSERT_TRUE(form.TextBlockRect(block));

    // Dragged by its middle, the letters go with it.
    const QPoint caretBefore(form.Caret()->GetX(), form.Caret()->GetY());
    drag(block.center(), block.center() + QPointF(30, 40));
    EXPECT_EQ(page.FirstChar->Rect.topLeft(), QPoint(130, 140));
    form.Caret()->MoveTo(500, 500);

    form.UndoExecute();
    EXPECT_EQ(text(page), "AB|");
    EXPECT_EQ(page.FirstChar->Rect.topLeft(), QPoint(100, 100));
    EXPECT_EQ(QPoint(form.Caret()->GetX(), form.Caret()->GetY()), caretBefore);
    EXPECT_EQ(form.Tool(), 2);
    EXPECT_FALSE(form.TextBlockRect(block));
    EXPECT_TRUE(page.Modified);
    form.RedoExecute();
    EXPECT_EQ(page.FirstChar->Rect.topLeft(), QPoint(130, 140));

    // An undo key while the block is still being dragged: the drag ends harmlessly.
    drag(QPointF(90, 90), QPointF(400, 300));
    ASSERT_TRUE(form.TextBlockRect(block));
    mouse(QEvent::MouseButtonPress, block.center(), Qt::LeftButton);
    form.UndoExecute();
    EXPECT_FALSE(form.TextBlockRect(block));
    mouse(QEvent::MouseMove, block.center() + QPointF(20, 20), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, block.center() + QPointF(20, 20), Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(page.FirstChar->Rect.topLeft(), QPoint(100, 100));

    // Back to the text tool: the caret shows and the proxy has the keyboard again, wherever the
    // focus went meanwhile.
    clickOn(form.ScaleCombo());
    ASSERT_TRUE(ombrix::test::waitFor([this] { return form.focusWidget() != form.KeyboardEdit(); }));
    form.SetTool(1);
    EXPECT_TRUE(form.Caret()->Visible);
    EXPECT_EQ(form.focusWidget(), form.KeyboardEdit()) << "the keyboard proxy does not have the focus";
}

TEST_F(EditorText, BlockCornerScalesTheLettersAndBackWithinOneDrag)
{
    TTitle& page = *form.Failas()->Title;
    form.Caret()->MoveTo(100, 100);
    type(form.KeyboardEdit(), "AB");
    const auto size = [&page] {
        TNewFontDialog style;
        style.LoadFromBytes(*page.FirstChar->Attributes);
        return style.Font().Size();
    };
    const int start = size();
    form.SetTool(2);
    drag(QPointF(90, 90), QPointF(300, 220));
    QRectF block;
    ASSERT_TRUE(form.TextBlockRect(block));

    // Only the bottom-right handle scales: 12 pixels right is two points, back is the start.
    const QPointF corner = block.bottomRight();
    mouse(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    mouse(QEvent::MouseMove, corner + QPointF(12, 0), Qt::LeftButton);
    EXPECT_EQ(size(), start + 2);
    EXPECT_GT(page.FirstChar->Next->Rect.left(), 100 + 1);
    mouse(QEvent::MouseMove, corner, Qt::LeftButton);
    EXPECT_EQ(size(), start);
    mouse(QEvent::MouseMove, corner + QPointF(12, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, corner + QPointF(12, 0), Qt::NoButton);
    EXPECT_EQ(size(), start + 2);
    EXPECT_TRUE(page.Modified);

    // One undo level for the drag: undone, the sizes are the start's.
    form.UndoExecute();
    EXPECT_EQ(size(), start);
    EXPECT_EQ(text(page), "AB|");
}

TEST_F(EditorText, ArrowsAndDeleteActOnTheSelectedObjectOrTheBlock)
{
    TTitle& page = *form.Failas()->Title;
    form.Caret()->MoveTo(100, 100);
    type(form.KeyboardEdit(), "AB");
    TGrafika* shape = page.InsertShape(QRect(QPoint(400, 300), QPoint(450, 350)), page.FontDialog);
    ASSERT_TRUE(shape);
    form.SetTool(2);
    form.SelectObject(shape);
    EXPECT_TRUE(form.TextKey(Qt::Key_Left, Qt::NoModifier));
    EXPECT_EQ(shape->Bounds().topLeft(), QPoint(399, 300));
    form.SelectObject(nullptr);

    drag(QPointF(90, 90), QPointF(300, 220));
    QRectF block;
    ASSERT_TRUE(form.TextBlockRect(block));
    const double top = block.top();
    EXPECT_TRUE(form.TextKey(Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(page.FirstChar->Rect.topLeft(), QPoint(100, 101));
    ASSERT_TRUE(form.TextBlockRect(block));
    EXPECT_EQ(block.top(), top + 1);
    // Delete takes what the block holds, and the block with it; the object outside stays.
    EXPECT_TRUE(form.TextKey(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_EQ(page.FirstChar, nullptr);
    EXPECT_FALSE(form.TextBlockRect(block));
    EXPECT_EQ(page.ObjectCount(), 1);
    form.UndoExecute();
    EXPECT_EQ(text(page), "AB|");
    EXPECT_EQ(page.FirstChar->Rect.topLeft(), QPoint(100, 101));
}

TEST_F(EditorText, MarkingWithTheInsertToolPlacesTheChosenObjectThere)
{
    TTitle& page = *form.Failas()->Title;
    form.StartInsertByMarking(2);
    ASSERT_EQ(form.Tool(), 3);
    drag(QPointF(200, 150), QPointF(320, 240));
    ASSERT_EQ(page.ObjectCount(), 1);
    const TGrafika* shape = page.Objects().front();
    EXPECT_EQ(shape->Kind(), 6);
    EXPECT_NEAR(shape->Bounds().left(), 200, 1);
    EXPECT_NEAR(shape->Bounds().top(), 150, 1);
    EXPECT_NEAR(shape->Bounds().right(), 320, 1);
    EXPECT_NEAR(shape->Bounds().bottom(), 240, 1);
    QRectF block;
    EXPECT_FALSE(form.TextBlockRect(block));
    form.UndoExecute();
    EXPECT_EQ(page.ObjectCount(), 0);
}

TEST(CharacterAttributes, ShowsTheLettersStyleAndNeverConfirms)
{
    TNewFontDialog style;
    style.Font().SetSize(36);
    style.Font().SetStyle(fsItalic);
    style.SetAttributes(TAtributas::Border | TAtributas::Block);
    style.SetBorderSize(4);
    TFormaF7 dialog(nullptr, style.SaveToBytes(), 65);
    EXPECT_EQ(dialog.windowTitle(), "Character attributes");
    EXPECT_EQ(dialog.Character->text(), "Character code : 65");
    EXPECT_EQ(dialog.FontSize->text(), "Font Size : 36");
    EXPECT_TRUE(dialog.CheckItalic->isChecked());
    EXPECT_TRUE(dialog.CheckBorder->isChecked());
    EXPECT_TRUE(dialog.CheckBlock->isChecked());
    EXPECT_FALSE(dialog.CheckShadow->isChecked());
    EXPECT_EQ(dialog.BSize->value(), 4);
    dialog.show();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
