// The main window's text editing: the canvas tools, typing, caret moves, the text block and undo.
#include "editor/forms/TForm1.h"

#include "page/model/TUndo.h"

void TForm1::CreateTextActions()
{
}

void TForm1::StoreUndoState()
{
}

void TForm1::SetTool(int Tool)
{
    tool_ = Tool;
}

bool TForm1::TextBlockRect(QRectF&) const
{
    return false;
}

void TForm1::DropTextBlock()
{
}
