// The "Objects" list without widgets: one row per page object, front-most first, which row is
// selected, which of the four tool buttons may act, and the captions. It never changes the page
// itself: every user action goes out through a hook that the main window implements (undo,
// reordering, deletion, selection on the canvas), and the window calls back after page changes.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TGrafika;
class TLayerCollection;

class TLayerManagerModel {
public:
    struct Row {
        TGrafika* Grafika = nullptr;   // not owned
        std::uint64_t Serial = 0;      // the object's layer serial: which object, even at a reused address
        std::uint64_t Revision = 0;    // changes whenever the object was refreshed, so its thumbnail is stale
        bool Visible = true;
        QString Caption;
        QString Hint;
    };
    struct Buttons {
        bool Up = false;
        bool Down = false;
        bool Properties = false;
        bool Delete = false;
    };

    void SetLayers(TLayerCollection* Layers);
    TLayerCollection* Layers() const { return layers_; }

    // The rows again from the collection, front to back; nothing selected. A row of an object
    // that had one before keeps its revision: only new objects count as refreshed.
    void Rebuild();
    // Rows back in the collection's order, the selection kept (and reported again).
    void ReorderRows();
    const std::vector<Row>& Rows() const { return rows_; }
    int RowOf(const TGrafika* Object) const;   // -1 when the object has no row

    // -1 clears the selection. The same row again does nothing.
    void SelectRow(int Row);
    // Nothing when the object's row is already selected; an object without a row leaves
    // nothing selected.
    void SelectObjectRow(const TGrafika* Object);
    int Selected() const { return selected_; }
    const Buttons& ButtonStates() const { return buttons_; }

    // The user's actions on the selected row (nothing without one).
    void MoveUp();
    void MoveDown();
    // Confirm asks "Delete selected object?"; only a yes deletes.
    void Delete(const std::function<bool()>& Confirm);
    void Properties();
    // The eye of a row: the object's visibility switched and reported.
    void ToggleVisible(int Row);
    // Caption, hint and eye of a row from its object, and a new revision (after the object
    // changed).
    void RefreshRow(int Row);

    static void DescribeObject(const TGrafika& Object, QString& Caption, QString& Hint);

    std::function<void(int Row)> OnSelect;
    std::function<void(int Row)> OnProperties;
    std::function<void(TGrafika*)> OnDelete;
    std::function<void(TGrafika*)> OnMoveUp;
    std::function<void(TGrafika*)> OnMoveDown;
    std::function<void(TGrafika*)> OnVisibilityChanged;
    // Called whenever the rows, their order, the selection or an eye changed, so a view shows
    // them again.
    std::function<void()> OnRowsChanged;

private:
    std::vector<TGrafika*> objectsFrontToBack() const;
    void updateButtons();

    TLayerCollection* layers_ = nullptr;
    std::vector<Row> rows_;
    int selected_ = -1;
    Buttons buttons_;
    std::uint64_t revisions_ = 0;
};
