// "Mixing Level": the master alpha of a panel chosen on a track bar, shown as a percentage.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QSlider;

class TTransparentForm : public QDialog {
    Q_OBJECT
public:
    explicit TTransparentForm(QWidget* parent = nullptr);

    std::uint8_t Level() const { return level_; }
    // Moves the track bar, shows the percentage and calls OnChange, each only when Level changes.
    void SetLevel(std::uint8_t Level);
    std::function<void(std::uint8_t)> OnChange;

    // round(Level x 100 / 255) (halves to even), at most 100, then " %".
    static QString LevelText(int Level);

    QLabel* Label = nullptr;
    QSlider* TrackBar = nullptr;

private:
    std::uint8_t level_ = 0;
};
