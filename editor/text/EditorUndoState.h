// What one undo level of the editor holds besides the page stream, and how a level's stored
// values are read back: a level's numbers come from memory the editor wrote, but a tool number
// out of range still falls back to the text tool rather than leaving no tool down.
#pragma once

#include <QByteArray>
#include <QPoint>

class TUndoBuffer;

namespace text {

enum Tool { NoTool = 0, TextTool = 1, SelectionTool = 2, InsertTool = 3 };

struct EditorUndoState {
    QByteArray Stream;
    QPoint Caret;
    bool Modified = false;
    int HScroll = 0;
    int VScroll = 0;
    int Tool = TextTool;
    bool ObjectSelected = false;
};

void StoreUndoLevel(const EditorUndoState& State, TUndoBuffer& Level);
// False when the level holds no page stream (the base level is never restored).
bool ReadUndoLevel(const TUndoBuffer& Level, EditorUndoState& State);
// The tool a stored number restores: 0 and 1 the text tool, 2 selection, 3 insert.
int RestoredTool(int Stored);

} // namespace text
