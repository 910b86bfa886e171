/*
 * Keeps the history as a chain starting at Base, a placeholder level that is never restored, with
 * Current marking the level the next undo restores. SetUndo stores a snapshot after Current and
 * cuts off any redo levels. Undo first saves the present state when Current is the newest level,
 * hands Current to OnUndo and steps back one. Redo steps forward and hands the level after the new
 * Current to OnRedo.
 */
#include "page/model/TUndo.h"

TUndoBuffer::~TUndoBuffer()
{
    // Iteratively, so a long history cannot exhaust the stack.
    TUndoBuffer* next = Next;
    Next = nullptr;
    while (next) {
        TUndoBuffer* after = next->Next;
        next->Next = nullptr;
        delete next;
        next = after;
    }
}

// With no source stream, an existing stream is emptied but stays allocated.
void TUndoBuffer::CopyFrom(const TUndoBuffer* source)
{
    if (!source)
        return;
    if (source->Stream)
        Stream = std::make_unique<QByteArray>(*source->Stream);
    else if (Stream)
        Stream->clear();
    CaretX = source->CaretX;
    CaretY = source->CaretY;
    ObjectSelected = source->ObjectSelected;
    HScroll = source->HScroll;
    VScroll = source->VScroll;
    ToolMode = source->ToolMode;
    Modified = source->Modified;
}

TUndo::TUndo() : Base(new TUndoBuffer), Current(Base) {}

TUndo::~TUndo()
{
    delete Base;
}

// The level is detached before the delete, so only the levels after it are freed.
void TUndo::freeAfter(TUndoBuffer* level)
{
    TUndoBuffer* rest = level->Next;
    level->Next = nullptr;
    delete rest;
}

void TUndo::SetMaxLevels(int levels)
{
    maxLevels_ = levels;
    Clear();
}

int TUndo::LevelCount() const
{
    int n = 0;
    for (const TUndoBuffer* l = Base; l; l = l->Next)
        ++n;
    return n;
}

void TUndo::Clear()
{
    freeAfter(Base);
    Current = Base;
    RedoLevel = nullptr;
    CanUndo = 0;
    CanRedo = 0;
    if (OnSetUndo)
        OnSetUndo(this, nullptr);
}

void TUndo::SetUndo(const TUndoBuffer* Buffer)
{
    // Reuses the level after Current when one exists; freeAfter then drops everything past it, so
    // any redo history is lost.
    if (!Current->Next)
        Current->Next = new TUndoBuffer;
    Current = Current->Next;
    freeAfter(Current);
    if (!Current->Stream)
        Current->Stream = std::make_unique<QByteArray>();
    Current->CopyFrom(Buffer);
    CanUndo = 1;
    CanRedo = 0;
    if (OnSetUndo)
        OnSetUndo(this, Current);
    // With the default limit of 20, adding the 22nd level removes Base.
    if (TrimEnabled && maxLevels_ > 0 && LevelCount() > maxLevels_ + 1) {
        // The oldest stored level becomes the placeholder base: it is never restored.
        TUndoBuffer* old = Base;
        Base = Base->Next;
        old->Next = nullptr;
        delete old;
        Base->Stream.reset();
    }
}

void TUndo::Undo(const TUndoBuffer* Buffer)
{
    if (!CanUndo || Current == Base)
        return;
    if (!Current->Next) {
        // Keep the present state as the newest level so that it can be redone.
        TUndoBuffer* level = Current;
        TrimEnabled = false;
        SetUndo(Buffer);
        TrimEnabled = true;
        Current = level;
    }
    Current->CopyFrom(Buffer);
    if (OnUndo)
        OnUndo(this, Current);
    TUndoBuffer* previous = Base;
    while (previous->Next && previous->Next != Current)
        previous = previous->Next;
    Current = previous;
    CanUndo = Current != Base ? 1 : 0;
    CanRedo = 1;
}

void TUndo::Redo(const TUndoBuffer* Buffer)
{
    // Two levels past Current are needed: the one just undone becomes Current, and the one after
    // it is handed to OnRedo.
    if (!CanRedo || !Current->Next || !Current->Next->Next)
        return;
    Current = Current->Next;
    RedoLevel = Current->Next;
    RedoLevel->CopyFrom(Buffer);
    if (OnRedo)
        OnRedo(this, RedoLevel);
    CanRedo = RedoLevel->Next ? 1 : 0;
    CanUndo = 1;
}
