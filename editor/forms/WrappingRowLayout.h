// A row of fixed-size controls that goes on in a new row where the width ends (the style bar
// under the canvas: its tiles stay whole and in reach in a narrow window). Each row is as high
// as its highest item; items are centred in it. The height follows the width given.
#pragma once

#include <QLayout>
#include <QList>

class WrappingRowLayout : public QLayout {
public:
    explicit WrappingRowLayout(QWidget* Parent = nullptr);
    ~WrappingRowLayout() override;

    void addItem(QLayoutItem* Item) override;
    int count() const override;
    QLayoutItem* itemAt(int Index) const override;
    QLayoutItem* takeAt(int Index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int Width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& Rect) override;

private:
    // Places the items in Rect (only when Apply) and returns the height they take.
    int arrange(const QRect& Rect, bool Apply) const;
    QList<QLayoutItem*> items_;
};
