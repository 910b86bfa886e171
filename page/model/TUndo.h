// The editor's undo and redo history: a chain of snapshot levels, oldest first. The chain does
// not know what a level holds; its owner stores the present state into a level and restores a
// level through the three events.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

class TUndoBuffer {
public:
    TUndoBuffer() = default;
    ~TUndoBuffer();                        // frees the rest of the chain after it
    TUndoBuffer(const TUndoBuffer&) = delete;
    TUndoBuffer& operator=(const TUndoBuffer&) = delete;

    // Copies the stream's content and the values, not the link; nothing when source is null.
    void CopyFrom(const TUndoBuffer* source);

    std::unique_ptr<QByteArray> Stream;    // the stored page stream; may be none
    std::int32_t CaretX = 0;
    std::int32_t CaretY = 0;
    std::int32_t ObjectSelected = 0;
    std::int32_t HScroll = 0;
    std::int32_t VScroll = 0;
    std::uint8_t ToolMode = 0;
    std::uint8_t Modified = 0;
    TUndoBuffer* Next = nullptr;           // owned
};

using TUndoNotifyEvent = std::function<void(class TUndo* Sender, TUndoBuffer* UndoBuffer)>;

class TUndo {
public:
    TUndo();
    ~TUndo();
    TUndo(const TUndo&) = delete;
    TUndo& operator=(const TUndo&) = delete;

    int MaxLevels() const { return maxLevels_; }
    // Levels kept besides the base, 0 or less for no limit; clears the history.
    void SetMaxLevels(int levels);

    void SetUndo(const TUndoBuffer* Buffer = nullptr);
    void Undo(const TUndoBuffer* Buffer = nullptr);
    void Redo(const TUndoBuffer* Buffer = nullptr);
    void Clear();

    // Levels in the chain, the base included.
    int LevelCount() const;

    TUndoNotifyEvent OnSetUndo;
    TUndoNotifyEvent OnUndo;
    TUndoNotifyEvent OnRedo;

    TUndoBuffer* Base = nullptr;
    TUndoBuffer* Current = nullptr;
    TUndoBuffer* RedoLevel = nullptr;
    std::uint8_t CanUndo = 0;
    std::uint8_t CanRedo = 0;
    bool TrimEnabled = true;

private:
    static void freeAfter(TUndoBuffer* level);

    int maxLevels_ = 20;
};
