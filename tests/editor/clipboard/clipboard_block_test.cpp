// The editor's clipboard block: a selection copied in one editor travels as MIME bytes (which is
// all another editor process sees of it) and drops into another page moved by the placement's
// offset; short, oversized, truncated and random blocks are refused without touching the page.
#include "editor/clipboard/ClipboardBlock.h"

#include "page/model/TGrafika.h"
#include "page/model/TRaide.h"
#include "page/model/TTitle.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>

namespace {

const QString Type = QString::fromLatin1(clipboard::MimeType);

// A page with the letters "AB" at (100, 100) and a rectangle at (200, 200)-(299, 249).
void fillSource(TTitle& page)
{
    page.Insert(QPoint(100, 100), u'A');
    page.Insert(QPoint(page.CurrentChar->Rect.left(), 100), u'B');
    page.InsertShape(QRect(QPoint(200, 200), QPoint(299, 249)), nullptr);
}

// The clipboard as the other process sees it: only the bytes under the type.
std::unique_ptr<QMimeData> acrossProcesses(const QMimeData& Data)
{
    auto copy = std::make_unique<QMimeData>();
    for (const QString& format : Data.formats())
        copy->setData(format, Data.data(format));
    return copy;
}

struct PageShape {
    QList<QRect> letters;
    QList<QRect> objects;
    bool operator==(const PageShape&) const = default;
};

PageShape shapeOf(const TTitle& page)
{
    PageShape shape;
    for (const TRaide* l = page.FirstChar; l; l = l->Next)
        shape.letters << l->Rect;
    for (const TGrafika* o : page.Objects())
        shape.objects << o->Bounds();
    return shape;
}

TEST(ClipboardBlock, BlockCopiedInOneEditorDropsIntoAnotherMovedByTheOffset)
{
    TTitle source;
    fillSource(source);
    QByteArray stream;
    const QRect selection(QPoint(90, 90), QPoint(310, 260));
    source.WriteToStream(stream, selection);
    const std::unique_ptr<QMimeData> data = clipboard::MakeMimeData(stream, QStringLiteral("AB"));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), "AB");

    const std::unique_ptr<QMimeData> other = acrossProcesses(*data);
    ASSERT_TRUE(clipboard::HasBlock(other.get()));
    std::unique_ptr<clipboard::PastedBlock> block = clipboard::ReadBlock(clipboard::BlockStream(other.get()), nullptr, nullptr);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Source, selection);

    // The target page has a letter of its own and is scrolled sideways (a crawl).
    TTitle target;
    target.Insert(QPoint(10, 10), u'Z');
    target.SetCrawlOffset(40);
    const int before = target.LetterCount();
    const int dx = 500 + 40 - selection.left(); // placed at canvas x 500 while scrolled by 40
    const int dy = 300 - selection.top();
    EXPECT_GT(clipboard::DropBlock(target, *block->Page, dx, dy), 0);

    // Letters keep their order after the page's own, moved by the offset.
    QString text;
    QList<QRect> rects;
    for (const TRaide* l = target.FirstChar; l; l = l->Next)
        if (!l->IsLineEnd()) {
            text += QChar(l->Char);
            rects << l->Rect;
        }
    EXPECT_EQ(text, "ZAB");
    EXPECT_EQ(target.LetterCount(), before + source.LetterCount());
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[1].topLeft(), QPoint(100 + dx, 100 + dy));
    // Objects are kept as shown, so the crawl offset comes off theirs.
    ASSERT_EQ(target.ObjectCount(), 1);
    TGrafika* object = target.Objects().front();
    EXPECT_EQ(object->Bounds(), QRect(QPoint(200 + dx - 40, 200 + dy), QPoint(299 + dx - 40, 249 + dy)));
    EXPECT_EQ(object->Kind(), gkRoundedRectangle);
    EXPECT_EQ(object->Index() + 1, target.TextLayer->Index());
    EXPECT_EQ(target.CurrentChar, nullptr);
    EXPECT_TRUE(target.Modified);
}

TEST(ClipboardBlock, SingleObjectBlockKeepsItsContent)
{
    TTitle source;
    TGrafika* clock = source.InsertClock(QRect(QPoint(10, 20), QPoint(109, 119)), nullptr);
    QByteArray stream;
    source.WriteObjectToStream(stream, clock);
    const auto block = clipboard::ReadBlock(stream, nullptr, nullptr);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Source, clock->Bounds());
    TTitle target;
    clipboard::DropBlock(target, *block->Page, 5, 5);
    ASSERT_EQ(target.ObjectCount(), 1);
    EXPECT_EQ(target.Objects().front()->Kind(), gkClock);
    EXPECT_NE(target.Objects().front()->Clock(), nullptr);
    EXPECT_EQ(target.Objects().front()->Bounds(), QRect(QPoint(15, 25), QPoint(114, 124)));
}

TEST(ClipboardBlock, ShortAndForeignBlocksAreNeverOffered)
{
    // An empty selection is only its rectangle and trailer: no clipboard content at all.
    TTitle empty;
    QByteArray stream;
    empty.WriteToStream(stream, QRect(QPoint(0, 0), QPoint(10, 10)));
    EXPECT_LT(stream.size(), clipboard::MinBlockSize);
    EXPECT_EQ(clipboard::MakeMimeData(stream), nullptr);

    QMimeData data;
    EXPECT_FALSE(clipboard::HasBlock(nullptr));
    EXPECT_FALSE(clipboard::HasBlock(&data));
    data.setText(QStringLiteral("plain text only"));
    EXPECT_FALSE(clipboard::HasBlock(&data));
    data.setData(Type, QByteArray(clipboard::MinBlockSize - 1, 'x'));
    EXPECT_FALSE(clipboard::HasBlock(&data));
    EXPECT_TRUE(clipboard::BlockStream(&data).isEmpty());
    EXPECT_EQ(clipboard::ReadBlock(QByteArray(clipboard::MinBlockSize - 1, 'x'), nullptr, nullptr), nullptr);
}

TEST(ClipboardBlock, DamagedOrRandomBlocksAreRefusedWholeOrReadSafely)
{
    TTitle source;
    fillSource(source);
    QByteArray stream;
    source.WriteToStream(stream, QRect(QPoint(0, 0), QPoint(400, 400)));

    TTitle target;
    target.Insert(QPoint(10, 10), u'Z');
    target.InsertShape(QRect(QPoint(0, 0), QPoint(9, 9)), nullptr);
    const PageShape untouched = shapeOf(target);

    // Cuts all along the stream: refused, or (when only the trailer is lost) read in full.
    // (Every block read builds a page of output size, so the cuts are sampled.)
    const int step = std::max(1, int(stream.size()) / 24);
    for (int size = clipboard::MinBlockSize; size < stream.size(); size += step) {
        const auto block = clipboard::ReadBlock(stream.left(size), nullptr, nullptr);
        if (block) {
            EXPECT_EQ(block->Page->ObjectCount(), 1) << size;
        }
        EXPECT_EQ(shapeOf(target), untouched) << size;
    }

    // Random bytes and random damage to a sound stream: never a crash, never a change to the
    // page the paste would go to; what does read drops without trouble into a scratch page.
    std::mt19937 random(20261213);
    for (int round = 0; round < 40; ++round) {
        QByteArray bytes;
        if (round % 2 == 0) {
            bytes.resize(std::uniform_int_distribution<int>(clipboard::MinBlockSize, 2048)(random));
            for (char& b : bytes)
                b = char(random());
        } else {
            bytes = stream;
            for (int n = 0; n < 4; ++n)
                bytes[std::uniform_int_distribution<int>(0, int(bytes.size()) - 1)(random)] = char(random());
        }
        const auto block = clipboard::ReadBlock(bytes, nullptr, nullptr);
        EXPECT_EQ(shapeOf(target), untouched) << round;
        if (block) {
            TTitle scratch;
            clipboard::DropBlock(scratch, *block->Page, std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
            for (const TRaide* l = scratch.FirstChar; l; l = l->Next)
                EXPECT_LE(std::abs(qint64(l->Rect.left())), qint64(PageLimits::MaxCoordinate));
        }
    }
}

} // namespace
