// The editor's commands over many data fields of a page at once: aligning the fields of the text
// block, renaming a source in every field, and the bulk change of field settings. Each takes the
// page's objects and a callback that runs once before the first change, where the editor takes its
// one undo level, so a command that changes nothing leaves no undo level behind.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class TGrafika;
struct FieldChangeValues;

namespace editor {

enum class AlignField { Left, HorizontalCenter, Right, Top, VerticalCenter, Bottom };

struct AlignFieldResult {
    bool Concerned = false; // at least one field was in the block
    bool Moved = false;     // at least one field moved
};

// At least two fields have their top-left corner in block (page coordinates, edges included).
bool CanAlignFields(const QList<TGrafika*>& objects, const QRectF& block);
// Moves the fields concerned, each keeping its size. Positions are signed: a field wider than the
// block centres to a left edge before the block's, never wrapped around to a far coordinate.
AlignFieldResult AlignFields(const QList<TGrafika*>& objects, const QRectF& block, AlignField how,
                             const std::function<void()>& beforeFirstMove);

// Every field whose source, trimmed and in upper case, equals from's gets to, trimmed. Returns the
// fields changed.
QList<TGrafika*> RenameFieldSources(const QList<TGrafika*>& objects, const QString& from, const QString& to,
                                    const std::function<void()>& beforeFirstChange);

// The bulk change: every field that matches values (and, with values.Selected, has its top-left in
// block) gets the checked changes. Returns the objects changed.
QList<TGrafika*> ChangeFields(const QList<TGrafika*>& objects, const FieldChangeValues& values, const QRectF& block,
                              const std::function<void()>& beforeFirstChange);

} // namespace editor
