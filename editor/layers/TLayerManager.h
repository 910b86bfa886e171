// The "Objects" window's list: a row per page object (thumbnail on a checkerboard, an eye that
// switches the object's visibility, a caption) and a toolbar for up, down, options and delete.
// Thin: what rows exist and what the buttons may do is TLayerManagerModel's.
#pragma once

#include "editor/layers/TLayerManagerModel.h"

#include <QDialog>
#include <QWidget>

#include <vector>

class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TFailas;
class TGrafika;

class TLayerManager : public QWidget {
    Q_OBJECT
public:
    static constexpr int RowHeight = 42;
    static constexpr int ThumbnailSize = 32;

    explicit TLayerManager(QWidget* parent = nullptr);
    TLayerManagerModel Model;

    // Shows the model's rows (the model calls it after every change): a row of an object that
    // had one keeps its widget and thumbnail; only new or refreshed objects are drawn again.
    void ShowRows();
    // The thumbnail of an object: its bitmap stretched over a 32 x 32 checkerboard (a clock
    // shows its face at the current time).
    static QImage Thumbnail(TGrafika& Object);
    // Asks "Delete selected object?"; replaceable for tests and programs without a screen.
    std::function<bool()> ConfirmDelete;

    QToolButton* btDown = nullptr;
    QToolButton* btUp = nullptr;
    QToolButton* btProperties = nullptr;
    QToolButton* btDelete = nullptr;
    QWidget* Box = nullptr;

private:
    class RowWidget;
    void updateButtons();
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<RowWidget*> widgets_;   // front to back, as the box shows them
};

// The floating tool window "Objects" over one page file.
class TLayerForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* PlacementKey = "\\Software\\Ombrix\\Editor\\LayerManager";
    TLayerForm(QWidget* Owner, TFailas* Failas);
    ~TLayerForm() override;
    // The stored placement, each value only when present (limited to a sane size); false when
    // the key is missing or no screen shows enough of the stored place (its size is taken then).
    bool LoadPlacement();
    TLayerManager* Manager = nullptr;

private:
    TFailas* failas_;
};
