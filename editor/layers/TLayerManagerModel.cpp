/*
 * Keeps the Objects list's rows in step with a layer collection and turns each user action into a
 * call of one of the hooks. Rebuild and ReorderRows read the collection from its last item to its
 * first, so the top-most object is row 0. Every selection change goes through SelectRow, which
 * recomputes the button states and tells the view before OnSelect runs. Moves call their hook and
 * then read the new order back from the collection; delete removes the row before its hook runs.
 */
#include "editor/layers/TLayerManagerModel.h"

#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"

#include <QFileInfo>

#include <algorithm>

void TLayerManagerModel::SetLayers(TLayerCollection* Layers)
{
    // The same collection again does nothing, not even a rebuild.
    if (Layers == layers_)
        return;
    layers_ = Layers;
    Rebuild();
}

std::vector<TGrafika*> TLayerManagerModel::objectsFrontToBack() const
{
    // Collection index Count() - 1 is pushed first: with three layers, the rows hold items 2, 1
    // and 0.
    std::vector<TGrafika*> objects;
    if (!layers_)
        return objects;
    // The view's own layers (text, caret, frames) are not page objects and get no row.
    for (int i = layers_->Count() - 1; i >= 0; --i)
        if (auto* object = dynamic_cast<TGrafika*>(layers_->Items(i)))
            objects.push_back(object);
    return objects;
}

void TLayerManagerModel::Rebuild()
{
    selected_ = -1;
    // The old rows are moved aside so that objects still present can take their old row, revision
    // included, matched by serial.
    std::vector<Row> before = std::move(rows_);
    rows_.clear();
    for (TGrafika* object : objectsFrontToBack()) {
        const auto kept = std::find_if(before.begin(), before.end(),
                                       [object](const Row& row) { return row.Serial == object->Serial(); });
        if (kept != before.end()) {
            // The same object: its caption and eye follow it, its thumbnail stays as it was.
            rows_.push_back(*kept);
            Row& row = rows_.back();
            row.Visible = object->Visible;
            DescribeObject(*object, row.Caption, row.Hint);
            continue;
        }
        rows_.push_back(Row {object, object->Serial()});
        // RefreshRow gives the new row a fresh revision, so the view draws its thumbnail.
        RefreshRow(int(rows_.size()) - 1);
    }
    updateButtons();
    if (OnRowsChanged)
        OnRowsChanged();
}

void TLayerManagerModel::ReorderRows()
{
    // The object is kept rather than the index, because the index changes with the new order.
    TGrafika* selected = selected_ >= 0 ? rows_[selected_].Grafika : nullptr;
    std::vector<Row> reordered;
    for (TGrafika* object : objectsFrontToBack()) {
        // Objects added since the last Rebuild have no row and are left out, and rows of objects
        // that have left the collection drop out too.
        const int row = RowOf(object);
        if (row >= 0)
            reordered.push_back(rows_[row]);
    }
    rows_ = std::move(reordered);
    // Reset so SelectRow sees a change even when the selected object keeps its index.
    selected_ = -1;
    // The full selection step again: the buttons follow the new place and OnSelect fires.
    SelectRow(RowOf(selected));
}

int TLayerManagerModel::RowOf(const TGrafika* Object) const
{
    if (!Object)
        return -1;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Grafika == Object)
            return int(i);
    return -1;
}

void TLayerManagerModel::SelectRow(int Row)
{
    // Any out-of-range row, such as one past the end, becomes no selection.
    if (Row < -1 || Row >= int(rows_.size()))
        Row = -1;
    if (Row == selected_)
        return;
    selected_ = Row;
    updateButtons();
    if (OnRowsChanged)
        OnRowsChanged();
    // OnSelect runs only for a real row, and only after the view has shown the change.
    if (Row >= 0 && OnSelect)
        OnSelect(Row);
}

void TLayerManagerModel::SelectObjectRow(const TGrafika* Object)
{
    if (selected_ >= 0 && rows_[selected_].Grafika == Object)
        return;
    // With a null object or one without a row, both calls end with nothing selected.
    SelectRow(-1);
    SelectRow(RowOf(Object));
}

void TLayerManagerModel::updateButtons()
{
    buttons_ = Buttons {};
    if (selected_ < 0)
        return;
    const int count = int(rows_.size());
    const TGrafika* object = rows_[selected_].Grafika;
    // Up needs a row above. Example: with 3 rows, row 0 cannot go up and row 2 cannot go down.
    buttons_.Up = count >= 2 && selected_ > 0;
    // A video that stays on top is never sent down.
    const bool pinned = object->Kind() == gkVideo && object->GetStayOnTop();
    buttons_.Down = count >= 2 && selected_ < count - 1 && !pinned;
    buttons_.Properties = true;
    buttons_.Delete = true;
}

void TLayerManagerModel::MoveUp()
{
    if (selected_ < 0 || !buttons_.Up)
        return;
    // Cleared before the hook, so a second press while the hook runs does nothing; ReorderRows
    // recomputes it through SelectRow.
    buttons_.Up = false;
    if (OnMoveUp)
        OnMoveUp(rows_[selected_].Grafika);
    ReorderRows();
}

void TLayerManagerModel::MoveDown()
{
    if (selected_ < 0 || !buttons_.Down)
        return;
    buttons_.Down = false;
    if (OnMoveDown)
        OnMoveDown(rows_[selected_].Grafika);
    ReorderRows();
}

void TLayerManagerModel::Delete(const std::function<bool()>& Confirm)
{
    // A missing confirm function counts as a no.
    if (selected_ < 0 || !Confirm || !Confirm())
        return;
    const int row = selected_;
    TGrafika* object = rows_[row].Grafika;
    // Clearing the selection first turns the buttons off and shows the view; OnSelect is not
    // called for no selection.
    SelectRow(-1);
    // The row goes before the hook frees the object, so no row ever points at a freed one.
    rows_.erase(rows_.begin() + row);
    if (OnDelete)
        OnDelete(object);
    if (OnRowsChanged)
        OnRowsChanged();
}

void TLayerManagerModel::Properties()
{
    if (selected_ >= 0 && OnProperties)
        OnProperties(selected_);
}

void TLayerManagerModel::ToggleVisible(int Row)
{
    if (Row < 0 || Row >= int(rows_.size()))
        return;
    auto& row = rows_[Row];
    // The row and its object are switched together. The view is told first, then the hook.
    row.Visible = !row.Visible;
    row.Grafika->Visible = row.Visible;
    if (OnRowsChanged)
        OnRowsChanged();
    if (OnVisibilityChanged)
        OnVisibilityChanged(row.Grafika);
}

void TLayerManagerModel::RefreshRow(int Row)
{
    if (Row < 0 || Row >= int(rows_.size()))
        return;
    auto& row = rows_[Row];
    row.Visible = row.Grafika->Visible;
    // The counter is shared by all rows and starts at 0, so each refresh gets a value never used
    // before; the first is 1.
    row.Revision = ++revisions_;
    DescribeObject(*row.Grafika, row.Caption, row.Hint);
}

void TLayerManagerModel::DescribeObject(const TGrafika& Object, QString& Caption, QString& Hint)
{
    // Caption is set only by the kinds listed below. Any other kind, or a field without a type,
    // leaves it as it was passed in.
    Hint.clear();
    const QString path = ombrix::storedToUnicode(Object.FileName);
    switch (Object.Kind()) {
    case gkPicture:
        // Only the file's name is shown; the full path goes into the hint.
        Caption = QStringLiteral("Bitmap : ") + QFileInfo(path).fileName();
        Hint = path;
        break;
    case gkLegacyRectangle:
        Caption = QStringLiteral("Rectangle");
        break;
    case gkVideo:
        Caption = QStringLiteral("Video : ") + QFileInfo(path).fileName();
        Hint = path;
        break;
    case gkClock:
        Caption = QStringLiteral("Clock");
        break;
    case gkField:
        if (const FieldType* field = Object.Field())
            Caption = QStringLiteral("Field : ") + ombrix::ansiToUnicode(field->Name);
        break;
    default:
        break;
    }
}
