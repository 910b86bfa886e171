// The progress strip of the clip and sequence windows: a half-transparent white strip filled in
// green from the left as play goes on; a click tells where (the clip window seeks there). The
// status texts beside it count frames: the sequence window's at the output's rate, the clip
// window's at 25 per second whatever the output.
#pragma once

#include "medialib/layers/OutputFrameRate.h"

#include <QString>
#include <QWidget>

class TProgressStrip : public QWidget {
    Q_OBJECT
public:
    explicit TProgressStrip(QWidget* Parent = nullptr);

    // Position of Total; a Total of 0 or less (a stream, a one-frame sequence) shows an empty strip.
    void SetProgress(int Position, int Total);
    // The filled width for Position of Total over Width columns, kept within the strip.
    static int FilledWidth(int Width, int Position, int Total);

    QSize sizeHint() const override { return {300, 14}; }

signals:
    void clicked(int X, int Width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int position_ = 0;
    int total_ = 0;
};

// " S.T sec": the time Frames take at Rate, in seconds and tenths (both rounded down); negative
// counts read as 0.
QString ShowTimeText(int Frames, const TFrameRate& Rate = {});
