// The main window's clipboard: an object copied goes on the clipboard as the editor's block,
// pastes into a placement frame that Escape cancels and a click drops, and a damaged block from
// outside leaves the page as it was. Plain text types in at the caret, wrapped on request.
// (Another editor process sees only the MIME bytes; clipboard_block_test carries the block across
// that way, since the offscreen clipboard cannot be shared between processes.)
#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TResize.h"
#include "editor/clipboard/ClipboardBlock.h"
#include "editor/forms/TForm1.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class EditorClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        QGuiApplication::clipboard()->clear();
        form = std::make_unique<TForm1>(nullptr);
        form->LoadSettings(ParseEditorCommandLine({}));
        form->Canvas()->SetScale({1.0, 1.0});
    }
    TTitle& page() { return *form->Failas()->Title; }
    QList<QRect> objectRects() const
    {
        QList<QRect> rects;
        for (const TGrafika* o : form->Failas()->Title->Objects())
            rects << o->Bounds();
        return rects;
    }
    void key(int Key)
    {
        QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
        QApplication::sendEvent(form->Canvas(), &press);
    }
    QString letters() const
    {
        QString text;
        for (const TRaide* l = form->Failas()->Title->FirstChar; l; l = l->Next)
            if (!l->IsLineEnd())
                text += QChar(l->Char);
        return text;
    }

    // The Edit menu opened: the paste item's state and caption.
    std::pair<bool, QString> pasteItem()
    {
        QMenu* edit = form->EditorMenu(QStringLiteral("&Edit"));
        emit edit->aboutToShow();
        auto* paste = form->findChild<QAction*>(QStringLiteral("PasteText"));
        return {paste->isEnabled(), paste->text()};
    }

    std::unique_ptr<TForm1> form;
};

TEST_F(EditorClipboard, ObjectCopiedPastesWhereTheBlockIsDroppedAndEscapeChangesNothing)
{
    form->StartInsertByMarking(2);
    ASSERT_TRUE(form->InsertByMarking(QRect(QPoint(100, 100), QPoint(199, 149))));
    form->CopyBlokClick();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(clipboard::HasBlock(data));
    const QList<QRect> before = objectRects();

    EXPECT_EQ(pasteItem(), std::make_pair(true, QStringLiteral("Paste Block")));
    form->PasteClick();
    ASSERT_TRUE(form->PastingBlock());
    EXPECT_FALSE(form->PasteBlock()->isHidden());
    EXPECT_NEAR(form->PasteBlock()->width(), 100, 1);
    EXPECT_NEAR(form->PasteBlock()->height(), 50, 1);
    key(Qt::Key_Escape);
    EXPECT_FALSE(form->PastingBlock());
    EXPECT_TRUE(form->PasteBlock()->isHidden());
    EXPECT_EQ(objectRects(), before);

    // Placed near page pixel (400, 300) and dropped by a click on the block.
    form->PasteClick();
    ASSERT_TRUE(form->PastingBlock());
    form->PasteBlock()->move((QPointF(400, 300) - form->Canvas()->ViewToImage(QPointF(0, 0))).toPoint());
    const QPointF dropped = form->Canvas()->ViewToImage(QPointF(form->PasteBlock()->pos()));
    const QPoint at(int(std::lround(dropped.x())), int(std::lround(dropped.y())));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->PasteBlock(), &click);
    EXPECT_FALSE(form->PastingBlock());
    EXPECT_EQ(objectRects(), before + QList<QRect> {QRect(at, QSize(100, 50))});
    EXPECT_EQ(form->SelectedObject(), nullptr);
    EXPECT_TRUE(page().Modified);

    // Cut takes the selected object off the page after copying it.
    form->SelectObject(page().Objects().front());
    form->CutBlokClick();
    EXPECT_EQ(page().ObjectCount(), 1);
    EXPECT_TRUE(clipboard::HasBlock(QGuiApplication::clipboard()->mimeData()));
}

TEST_F(EditorClipboard, DamagedBlockFromOutsideLeavesThePageUnchanged)
{
    form->StartInsertByMarking(2);
    ASSERT_TRUE(form->InsertByMarking(QRect(QPoint(100, 100), QPoint(199, 149))));
    QByteArray stream;
    page().WriteObjectToStream(stream, form->SelectedObject());
    const QList<QRect> before = objectRects();

    // Cut inside the object's record: the right type and size, wrong content.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(clipboard::MimeType), stream.left(60));
    QGuiApplication::clipboard()->setMimeData(data);
    form->PasteClick();
    EXPECT_FALSE(form->PastingBlock());
    form->DropPastedBlock(true);
    EXPECT_EQ(objectRects(), before);
}

TEST_F(EditorClipboard, PlainTextTypesInAtTheCaretAndWrapsOnRequest)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("Hi\nyou"));
    form->SetTool(2);
    EXPECT_EQ(pasteItem(), std::make_pair(false, QStringLiteral("Paste")));
    form->SetTool(1);
    EXPECT_EQ(pasteItem(), std::make_pair(true, QStringLiteral("Paste Text")));
    form->Caret()->MoveTo(form->SafeX(), form->SafeY());
    form->PasteClick();
    EXPECT_EQ(letters(), "Hiyou");
    int firstTop = -1, lastTop = -1;
    for (const TRaide* l = page().FirstChar; l; l = l->Next)
        if (!l->IsLineEnd()) {
            if (firstTop < 0)
                firstTop = l->Rect.top();
            lastTop = l->Rect.top();
        }
    EXPECT_GT(lastTop, firstTop);   // the LF started a new line

    // Too long for the line: cancelled, nothing typed; with "Wrap Text", every letter stays
    // inside the right margin.
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen");
    QGuiApplication::clipboard()->setText(words + words + words);
    bool asked = false;
    form->AskPasteWrap = [&asked]() -> std::optional<bool> {
        asked = true;
        return std::nullopt;
    };
    form->PasteClick();
    EXPECT_TRUE(asked);
    EXPECT_EQ(letters(), "Hiyou");

    form->AskPasteWrap = [] { return std::optional<bool>(true); };
    form->Caret()->MoveTo(form->SafeX(), form->SafeY() + 200);
    form->PasteClick();
    EXPECT_EQ(letters().size(), 5 + (words + words + words).size());
    QSet<int> tops;
    for (const TRaide* l = page().FirstChar; l; l = l->Next)
        if (!l->IsLineEnd() && l->Rect.top() >= form->SafeY() + 200) {
            EXPECT_LE(l->Rect.right(), OutputWidth() - form->SafeX() - 1) << char(l->Char);
            tops.insert(l->Rect.top());
        }
    EXPECT_GT(tops.size(), 1);
}

} // namespace
