// The playout window's transition controls: "Cut" with its cross-fade time, a radio button and a
// size box for each transition of the table that takes a size ("Blinds" with its band height,
// "Mosaic" with its tile size), "Wipe" with the list of wipes, and the transition time with its
// label in seconds. They keep the stored number of the chosen transition and give the take the
// settings of its next still take.
#pragma once

#include "air/transitions/Transitions.h"

#include <cstdint>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QRadioButton;
class QScrollBar;
class QSpinBox;
class QWidget;
struct PlayoutSettings;

namespace air {

class TransitionControls {
public:
    // Made on Parent, in Grid's columns 2 and 3 from row 0 down (the transition time in column
    // 4, rows 0 and 1); the cut is chosen.
    TransitionControls(QWidget& Parent, QGridLayout& Grid);
    TransitionControls(const TransitionControls&) = delete;
    TransitionControls& operator=(const TransitionControls&) = delete;

    // What the next still take runs.
    StillTransitionSettings Settings() const;
    // The stored choice, sizes and cut time; a number the window does not offer is taken as a cut.
    void Read(const PlayoutSettings& Settings);
    void Write(PlayoutSettings& Settings) const;

    // The radio buttons' and the wipe list's handlers.
    void RadioButtonClick();
    void cbWipeChange(int Index);
    void TransitionTimeChange(int Position);

    // The radio button and size box of a transition that takes a size, by number; null for a
    // number that takes none.
    QRadioButton* SizedRadio(int Number) const;
    QSpinBox* SizeBox(int Number) const;

    std::uint8_t TransitionType = 0;
    QRadioButton* rbCut = nullptr;
    QSpinBox* CutTime = nullptr;
    QRadioButton* rbWipe = nullptr;
    QComboBox* cbWipe = nullptr;
    QScrollBar* TransitionTime = nullptr;
    QLabel* TransitionTimeLabel = nullptr;

private:
    struct SizedChoice {
        int Number = 0;
        QRadioButton* Radio = nullptr;
        QSpinBox* Size = nullptr;
    };
    void apply(int Type);

    std::vector<SizedChoice> sizedChoices_;
};

} // namespace air
