/*
 * Moves the editor's state into an undo level and back. StoreUndoLevel copies the page stream and
 * packs the flags as 0/1 bytes. ReadUndoLevel refuses a level that has no stream, and RestoredTool
 * settles which tool a level restores.
 */
#include "editor/text/EditorUndoState.h"

#include "page/model/TUndo.h"

namespace text {

void StoreUndoLevel(const EditorUndoState& State, TUndoBuffer& Level)
{
    Level.Stream = std::make_unique<QByteArray>(State.Stream);
    Level.CaretX = State.Caret.x();
    Level.CaretY = State.Caret.y();
    Level.Modified = State.Modified ? 1 : 0;
    Level.HScroll = State.HScroll;
    Level.VScroll = State.VScroll;
    // A tool outside 0..3 is stored as the text tool. For example, 7 is stored as 1.
    Level.ToolMode = std::uint8_t(State.Tool >= NoTool && State.Tool <= InsertTool ? State.Tool : TextTool);
    Level.ObjectSelected = State.ObjectSelected ? 1 : 0;
}

bool ReadUndoLevel(const TUndoBuffer& Level, EditorUndoState& State)
{
    // When this returns false, State is left exactly as the caller had it.
    if (!Level.Stream || Level.Stream->isEmpty())
        return false;
    State.Stream = *Level.Stream;
    State.Caret = QPoint(Level.CaretX, Level.CaretY);
    State.Modified = Level.Modified != 0;
    State.HScroll = Level.HScroll;
    State.VScroll = Level.VScroll;
    State.Tool = RestoredTool(Level.ToolMode);
    State.ObjectSelected = Level.ObjectSelected != 0;
    return true;
}

int RestoredTool(int Stored)
{
    // NoTool (0) and any unknown number restore the text tool, so after an undo a tool is always
    // down.
    return Stored == SelectionTool || Stored == InsertTool ? Stored : TextTool;
}

} // namespace text
