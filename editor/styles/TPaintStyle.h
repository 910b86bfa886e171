// A style tile: a small square that keeps one text style for reuse and shows it as a sample
// letter, with the style's own ".sti" file commands. The main window keeps 17 of them on its
// style bar and one preview tile showing the page font.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class TNewFontDialog;

class TPaintStyle : public QWidget {
    Q_OBJECT
public:
    explicit TPaintStyle(QWidget* parent = nullptr);
    ~TPaintStyle() override;

    // Owned; at creation "Arial", bold, Border only.
    TNewFontDialog& Style() { return *style_; }
    const TNewFontDialog& Style() const { return *style_; }

    // The style file the tile was loaded from or saved to; empty for an empty tile.
    QString StyleName;
    bool Empty() const { return empty_; }
    // True clears the style name and the hint; false shows size and face as the hint.
    void SetEmpty(bool Value);
    // Fit the sample letter to the tile's height.
    bool AutoSize = true;
    // The transparency pattern behind the sample (not owned); without one the tile is blank.
    const QImage* Pattern = nullptr;
    int Tag = 0;
    // Paints a non-empty tile; the sample painter at creation.
    std::function<void(TPaintStyle* Tile, QPainter& Painter)> OnPaintStyle;
    void PaintSample(QPainter& Painter);

    // Writes the style file and takes it as the style name. False with Error when it failed.
    bool SaveStyle(const QString& FileName, QString* Error = nullptr);
    // Reads the style file: the tile is then not empty and named after it. False with Error,
    // and nothing changed, when the file cannot be read.
    bool LoadStyle(const QString& FileName, QString* Error = nullptr);
    // The save and open dialogs; a failure is shown in a message box, a cancel changes nothing.
    void SaveStyleAs();
    void LoadStyleFrom();
    // The folder and file name the dialogs start with: the tile's style file, else where a style
    // dialog was last answered (DialogFolders.h, under StyleDialog).
    QString DialogStartPath(bool ForSave) const;
    static constexpr const char* StyleDialog = "Style";

signals:
    void clicked(TPaintStyle* Tile);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<TNewFontDialog> style_;
    bool empty_ = true;
    bool painting_ = false;
};
