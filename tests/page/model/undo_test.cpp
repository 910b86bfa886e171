// The undo chain: which stored state each Undo and Redo hands back, the availability flags and
// trimming to the level limit.
#include "page/model/TUndo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The owner's side: each stored level gets the "document" value at that moment; restoring a
// level sets the document back to it.
struct Editor {
    TUndo undo;
    int document = 0;
    std::vector<int> restored;
    int setUndoWithNone = 0;

    Editor()
    {
        undo.OnSetUndo = [this](TUndo*, TUndoBuffer* level) {
            if (level)
                level->CaretX = document;
            else
                ++setUndoWithNone;
        };
        undo.OnUndo = [this](TUndo*, TUndoBuffer* level) { restore(level); };
        undo.OnRedo = [this](TUndo*, TUndoBuffer* level) { restore(level); };
    }
    void restore(TUndoBuffer* level)
    {
        document = level->CaretX;
        restored.push_back(document);
    }
    // What the editor does for every change: store the state before it, then change.
    void change(int value)
    {
        undo.SetUndo();
        document = value;
    }
};

} // namespace

TEST(Undo, UndoRedoTable)
{
    Editor e;
    e.change(1);
    e.change(2);
    e.change(3);                                 // stored: 0, 1, 2; document 3
    struct Step {
        char action;
        int document;
        int canUndo;
        int canRedo;
    };
    const Step steps[] = {
        {'u', 2, 1, 1}, {'u', 1, 1, 1}, {'r', 2, 1, 1}, {'r', 3, 1, 0}, {'r', 3, 1, 0},
        {'u', 2, 1, 1}, {'u', 1, 1, 1}, {'u', 0, 0, 1}, {'u', 0, 0, 1}, {'r', 1, 1, 1},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++ << " " << s.action);
        if (s.action == 'u')
            e.undo.Undo();
        else
            e.undo.Redo();
        EXPECT_EQ(e.document, s.document);
        EXPECT_EQ(e.undo.CanUndo, s.canUndo);
        EXPECT_EQ(e.undo.CanRedo, s.canRedo);
    }
}

TEST(Undo, ANewChangeDropsTheRedoLevels)
{
    Editor e;
    e.change(1);
    e.change(2);
    e.undo.Undo();
    EXPECT_EQ(e.undo.CanRedo, 1);
    e.change(5);
    EXPECT_EQ(e.undo.CanRedo, 0);
    e.undo.Redo();
    EXPECT_EQ(e.document, 5);
    e.undo.Undo();
    EXPECT_EQ(e.document, 1);
}

TEST(Undo, TrimmingKeepsTheNewestLevels)
{
    struct Case {
        int maxLevels;
        int changes;
        int levels;      // in the chain after the changes, the base included
        int undoable;
    };
    const Case cases[] = {{2, 5, 3, 2}, {20, 5, 6, 5}, {0, 30, 31, 30}, {-1, 25, 26, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLevels);
        Editor e;
        e.undo.SetMaxLevels(c.maxLevels);
        for (int v = 1; v <= c.changes; ++v)
            e.change(v);
        EXPECT_EQ(e.undo.LevelCount(), c.levels);
        int undone = 0;
        while (e.undo.CanUndo) {
            e.undo.Undo();
            ++undone;
        }
        EXPECT_EQ(undone, c.undoable);
        EXPECT_EQ(e.document, c.changes - c.undoable);
    }
}

TEST(Undo, SettingTheLimitClearsAndNotifies)
{
    Editor e;
    e.change(1);
    e.undo.SetMaxLevels(5);
    EXPECT_EQ(e.setUndoWithNone, 1);
    EXPECT_EQ(e.undo.LevelCount(), 1);
    EXPECT_EQ(e.undo.CanUndo, 0);
    e.undo.Undo();
    e.undo.Redo();
    EXPECT_TRUE(e.restored.empty());
}

TEST(Undo, BufferCopiesValuesAndStream)
{
    TUndoBuffer source;
    source.Stream = std::make_unique<QByteArray>("page");
    source.CaretY = 7;
    source.ToolMode = 2;
    source.Modified = 1;
    TUndo undo;
    undo.SetUndo(&source);
    EXPECT_EQ(*undo.Current->Stream, QByteArray("page"));
    EXPECT_EQ(undo.Current->CaretY, 7);
    EXPECT_EQ(undo.Current->ToolMode, 2);
    EXPECT_EQ(undo.Current->Next, nullptr);
}
