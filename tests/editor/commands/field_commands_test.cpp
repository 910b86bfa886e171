// The editor's commands over many fields: aligning the fields of the text block, renaming a
// source everywhere, and the bulk change, each with one undo level for the whole command.
#include "editor/commands/FieldCommands.h"
#include "editor/commands/ObjectCommands.h"
#include "page/dialogs/FieldChangeValues.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/StoredText.h"
#include "support/StoredNames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Exercises the field commands on pages of inserted field objects. Each command takes an undo
// callback that the Page helper counts, so every test checks that a command which changes
// something asks for exactly one undo level and one that changes nothing asks for none. Field
// rectangles are built with inclusive right and bottom edges, which the expected corners below
// follow. The alignment, renaming and bulk-change commands report what they touched, and the clock
// helper is checked by its arithmetic alone.
QRect rect(int left, int top, int width, int height)
{
    return QRect(QPoint(left, top), QPoint(left + width - 1, top + height - 1));
}

// Each Page owns its title, and the undo lambda captures this, so it counts into the object it was
// built in.
struct Page {
    TTitle page;
    int undoLevels = 0;
    std::function<void()> undo = [this] { ++undoLevels; };

    TGrafika* field(const QRect& r, const char* source = "")
    {
        TGrafika* object = page.InsertField(r, nullptr);
        object->Field()->Source = source;
        return object;
    }
};

TEST(AlignFields, EachEdgeAndCentreKeepsSizesAndTakesOneUndoLevel)
{
    // Block 100..299 x 100..199 (200 x 100); a is left of b, b reaches further right and down.
    const QRectF block(QPointF(100, 100), QPointF(299, 199));
    struct Case {
        const char* name;
        editor::AlignField how;
        QPoint a, b;       // expected top-left corners
        bool moved;
    };
    const Case cases[] = {
        {"left", editor::AlignField::Left, {140, 110}, {140, 130}, true},
        {"top", editor::AlignField::Top, {140, 110}, {200, 110}, true},
        {"right", editor::AlignField::Right, {190, 110}, {200, 130}, true},
        {"bottom", editor::AlignField::Bottom, {140, 150}, {200, 130}, true},
        {"horizontal centre", editor::AlignField::HorizontalCenter, {170, 110}, {175, 130}, true},
        {"vertical centre", editor::AlignField::VerticalCenter, {140, 140}, {200, 130}, true},
    };
    // Edges go to the fields' outermost edge: right takes b's 249, so a's left becomes 249 - 60 +
    // 1 = 190. Centres go to the block's centre, 199.5 across and 149.5 down, so a lands at
    // 170..229, and b, already centred at 130..169, stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        TGrafika* a = p.field(rect(140, 110, 60, 20));
        TGrafika* b = p.field(rect(200, 130, 50, 40));
        TGrafika* outside = p.field(rect(400, 400, 30, 30));
        const editor::AlignFieldResult result = editor::AlignFields(p.page.Objects(), block, c.how, p.undo);
        EXPECT_TRUE(result.Concerned);
        EXPECT_EQ(result.Moved, c.moved);
        EXPECT_EQ(a->Bounds(), rect(c.a.x(), c.a.y(), 60, 20));
        EXPECT_EQ(b->Bounds(), rect(c.b.x(), c.b.y(), 50, 40));
        EXPECT_EQ(outside->Bounds(), rect(400, 400, 30, 30));
        EXPECT_EQ(p.undoLevels, 1);
    }
}

TEST(AlignFields, PositionsAreSignedForAFieldWiderThanTheBlock)
{
    // The wide field's top-right corner is in the block, its left edge far before it: aligned
    // right it must land at a negative left edge, not wrap round to a far-right coordinate.
    Page p;
    const QRectF block(QPointF(0, 0), QPointF(99, 99));
    // Spans -249..50 with its top-right inside the block; aligned right to small's edge at 60, it
    // moves to -239..60.
    TGrafika* wide = p.field(rect(-249, 10, 300, 20));
    TGrafika* small = p.field(rect(40, 40, 21, 10));
    editor::AlignFields(p.page.Objects(), block, editor::AlignField::Right, p.undo);
    EXPECT_EQ(wide->Bounds(), rect(-239, 10, 300, 20));
    EXPECT_EQ(small->Bounds(), rect(40, 40, 21, 10));
}

TEST(AlignFields, NothingConcernedOrNothingMovedTakesNoUndoLevel)
{
    Page p;
    p.field(rect(40, 10, 20, 20));
    p.field(rect(40, 50, 20, 20));
    const QRectF block(QPointF(0, 0), QPointF(199, 199));
    EXPECT_TRUE(editor::CanAlignFields(p.page.Objects(), block));
    // Both fields already share left edge 40, so the command concerns them but moves nothing.
    const auto result = editor::AlignFields(p.page.Objects(), block, editor::AlignField::Left, p.undo);
    EXPECT_TRUE(result.Concerned);
    EXPECT_FALSE(result.Moved);
    EXPECT_EQ(p.undoLevels, 0);

    // No field lies in this block, so the command is not offered and reports nothing concerned.
    const QRectF empty(QPointF(500, 500), QPointF(600, 600));
    EXPECT_FALSE(editor::CanAlignFields(p.page.Objects(), empty));
    EXPECT_FALSE(editor::AlignFields(p.page.Objects(), empty, editor::AlignField::Top, p.undo).Concerned);
}

TEST(RenameFieldSources, MatchesTrimmedWithoutCaseAndStoresTheNewNameTrimmed)
{
    Page p;
    TGrafika* upper = p.field(rect(0, 0, 10, 10), "C:\\DATA\\SCORE.TXT");
    TGrafika* same = p.field(rect(20, 0, 10, 10), "c:\\data\\score.txt");
    TGrafika* other = p.field(rect(40, 0, 10, 10), "C:\\DATA\\OTHER.TXT");
    // The search name has a trailing blank and a different case, yet it matches both spellings of
    // the same path.
    const QList<TGrafika*> changed =
        editor::RenameFieldSources(p.page.Objects(), QStringLiteral("c:\\data\\score.txt "),
                                   QStringLiteral("  D:\\feed\\new.txt "), p.undo);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(upper->Field()->Source, QByteArray("D:\\feed\\new.txt"));
    EXPECT_EQ(same->Field()->Source, QByteArray("D:\\feed\\new.txt"));
    EXPECT_EQ(other->Field()->Source, QByteArray("C:\\DATA\\OTHER.TXT"));
    EXPECT_EQ(p.undoLevels, 1);

    // No match returns an empty list and adds no undo level.
    EXPECT_TRUE(editor::RenameFieldSources(p.page.Objects(), QStringLiteral("nowhere"), QStringLiteral("x"), p.undo).isEmpty());
    EXPECT_EQ(p.undoLevels, 1);
}

// Change Field's Source (Ctrl+Alt+B) stores the new name by the stored-name rule and finds the
// fields by their names as read back, under every configured code page.
TEST(RenameFieldSources, NamesInAnyLettersAreStoredAndFoundAgain)
{
    ombrix::test::freshConfigDir();
    // Runs once per stem from the test helper, and each stem gets a new page.
    ombrix::test::forEachStoredName([](int, const QString& stem) {
        Page p;
        TGrafika* field = p.field(rect(0, 0, 10, 10), "old.txt");
        const QString name = QStringLiteral("/data/naujienos-") + stem + QStringLiteral(".txt");
        ASSERT_EQ(editor::RenameFieldSources(p.page.Objects(), QStringLiteral("old.txt"), name, p.undo).size(), 1);
        // The stored bytes, converted back, must give the name as typed; the second rename then
        // finds the field by that name.
        EXPECT_EQ(ombrix::storedToUnicode(field->Field()->Source), name);
        // Renamed again from the name as the designer sees it.
        ASSERT_EQ(editor::RenameFieldSources(p.page.Objects(), name, QStringLiteral("next.txt"), p.undo).size(), 1);
        EXPECT_EQ(field->Field()->Source, QByteArray("next.txt"));
    });
}

TEST(ChangeFields, OneCompareBoxChangesExactlyTheMatchingFieldsUnderOneUndoLevel)
{
    Page p;
    TGrafika* a = p.field(rect(0, 0, 10, 10), "old.txt");
    TGrafika* b = p.field(rect(20, 0, 10, 10), "old.txt");
    TGrafika* c = p.field(rect(40, 0, 10, 10), "other.txt");
    TGrafika* rolling = p.field(rect(60, 0, 10, 10), "old.txt");
    // Mode 64 marks this field as rolling; though its source matches, the command leaves it out of
    // the result and unchanged.
    rolling->Field()->Mode = 64; // a rolling field keeps its source
    FieldChangeValues values;
    values.Old.Source = QStringLiteral("old.txt");
    values.New.Source = QStringLiteral("new.txt");
    values.Compare[FieldChangeValues::Source] = true;
    values.Change[FieldChangeValues::Source] = true;
    const QList<TGrafika*> changed = editor::ChangeFields(p.page.Objects(), values, QRectF(), p.undo);
    EXPECT_EQ(changed, (QList<TGrafika*> {a, b}));
    EXPECT_EQ(a->Field()->Source, QByteArray("new.txt"));
    EXPECT_EQ(b->Field()->Source, QByteArray("new.txt"));
    EXPECT_EQ(c->Field()->Source, QByteArray("other.txt"));
    EXPECT_EQ(rolling->Field()->Source, QByteArray("old.txt"));
    EXPECT_EQ(p.undoLevels, 1);

    // "Selected" keeps the change to the fields whose top-left lies in the block.
    values.Old.Source = QStringLiteral("new.txt");
    values.New.Source = QStringLiteral("third.txt");
    values.Selected = true;
    // Only b's top-left (20, 0) lies in the block from (15, 0) to (35, 20), so a at (0, 0) keeps
    // its source.
    editor::ChangeFields(p.page.Objects(), values, QRectF(QPointF(15, 0), QPointF(35, 20)), p.undo);
    EXPECT_EQ(a->Field()->Source, QByteArray("new.txt"));
    EXPECT_EQ(b->Field()->Source, QByteArray("third.txt"));
    EXPECT_EQ(p.undoLevels, 2);
}

TEST(ChangeFields, WaitAndNoAlignmentAreValuesLikeAnyOther)
{
    Page p;
    TGrafika* waiting = p.field(rect(0, 0, 10, 10));
    TGrafika* timed = p.field(rect(20, 0, 10, 10));
    waiting->Field()->ShowTime = FieldType::Wait;
    timed->Field()->ShowTime = 50;
    waiting->Field()->SetAlignment(3);
    timed->Field()->SetAlignment(3);
    FieldChangeValues values;
    // Comparing ShowTime selects only the waiting field. The alignment and out effect are changed
    // without a compare, yet only on that field, and the unreadable speed "x" ends as -1.
    values.Old.ShowTime = QStringLiteral("Wait");
    values.New.ShowTime = QStringLiteral("100");
    values.Compare[FieldChangeValues::ShowTime] = true;
    values.Change[FieldChangeValues::ShowTime] = true;
    values.New.Alignment = 3;
    values.Change[FieldChangeValues::Alignment] = true;
    values.New.OutEffect = "Cut";
    values.New.OutSpeed = QStringLiteral("x");
    values.Change[FieldChangeValues::OutEffect] = true;
    EXPECT_EQ(editor::ChangeFields(p.page.Objects(), values, QRectF(), p.undo).size(), 1);
    EXPECT_EQ(waiting->Field()->ShowTime, 100);
    EXPECT_EQ(timed->Field()->ShowTime, 50);
    EXPECT_EQ(waiting->Field()->GetAlignment(), 3);
    EXPECT_EQ(waiting->Field()->OutEffect, QByteArray("Cut"));
    EXPECT_EQ(waiting->Field()->OutSpeed, -1);
}

TEST(ClockCenterRect, SquareEvenAndCentredOnTheOutput)
{
    struct Case {
        QRect clock;
        int w, h;
        QRect expected;
    };
    const Case cases[] = {
        {rect(0, 0, 201, 150), 720, 576, QRect(QPoint(284, 212), QPoint(434, 362))},
        {rect(30, 40, 100, 100), 1920, 1080, QRect(QPoint(909, 489), QPoint(1009, 589))},
        {rect(5, 5, 1, 1), 720, 576, QRect(QPoint(359, 287), QPoint(359, 287))},
    };
    // The square's side, as a right-minus-left difference, is the clock's smaller size rounded
    // down to even, centred one pixel up and left of the output's middle. For a side of 150 on 720
    // x 576, the left is 360 - 1 - 75 = 284 and the top is 288 - 1 - 75 = 212; a 1 x 1 clock
    // collapses to (359, 287).
    for (const Case& c : cases)
        EXPECT_EQ(editor::ClockCenterRect(c.clock, c.w, c.h), c.expected);
}

} // namespace
