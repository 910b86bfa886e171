// The start-up window of the playout program and the editor: the program's caption in yellow
// with a black shadow over translucent black, and "Loading..." while the layers open and the main
// window is built. The caller deletes it once its main window exists.
#pragma once

#include <QImage>
#include <QWidget>

class TReklama : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 500;
    static constexpr int Height = 300;

    // Shows itself at once, centred on the screen.
    explicit TReklama(const QString& Caption);

    // The window's content with its per-pixel alpha.
    static QImage Picture(const QString& Caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};
