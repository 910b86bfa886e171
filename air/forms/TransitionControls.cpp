/*
 * Builds the transition radio buttons and their settings boxes into the caller's grid and keeps
 * TransitionType, the chosen transition's number, in step with them. Radio clicks and the wipe
 * list set TransitionType, and apply sets the controls from a stored number, falling back to a
 * cut. Read and Write move the type, each sized transition's size and the cut time between the
 * controls and PlayoutSettings, while Settings packs the current choice. The scroll bar holds the
 * transition time in frames, and its label shows that time in seconds.
 */
#include "air/forms/TransitionControls.h"

#include "air/remote/PlayoutSettings.h"
#include "air/transitions/TransitionTable.h"
#include "medialib/layers/OutputFrameRate.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>

namespace air {

namespace {

// The transition time a fresh window shows, in output frames.
constexpr int DefaultTransitionTime = 75;

} // namespace

TransitionControls::TransitionControls(QWidget& Parent, QGridLayout& Grid)
{
    // Each radio button sits beside its own settings box: the cut, then every transition that
    // takes a size (from the table, by number); the wipes share one button and a list.
    rbCut = new QRadioButton(Transition::FromNumber(Transition::Cut)->Text(), &Parent);
    // The cut starts checked, matching the TransitionType set at the end of the constructor.
    rbCut->setChecked(true);
    CutTime = new QSpinBox(&Parent);
    CutTime->setRange(0, 255);
    Grid.addWidget(rbCut, 0, 2);
    Grid.addWidget(CutTime, 0, 3);
    int row = 1;
    // There is one row per sized transition, in the table's order, below the cut row; the wipe row
    // follows the last one.
    for (const Transition::Entry* sized : Transition::SizedByNumber()) {
        SizedChoice choice;
        choice.Number = sized->Number;
        choice.Radio = new QRadioButton(sized->Text(), &Parent);
        choice.Size = new QSpinBox(&Parent);
        // Each box takes its own transition's range and default from the table.
        choice.Size->setRange(sized->Size.Min, sized->Size.Max);
        choice.Size->setValue(sized->Size.Default);
        Grid.addWidget(choice.Radio, row, 2);
        Grid.addWidget(choice.Size, row, 3);
        ++row;
        sizedChoices_.push_back(choice);
    }
    rbWipe = new QRadioButton(QStringLiteral("Wipe"), &Parent);
    cbWipe = new QComboBox(&Parent);
    for (const Transition::Entry* wipe : Transition::Offered(Transition::Kind::Wipe))
        cbWipe->addItem(wipe->Text());
    Grid.addWidget(rbWipe, row, 2);
    Grid.addWidget(cbWipe, row, 3);
    QObject::connect(rbCut, &QRadioButton::clicked, &Parent, [this] { RadioButtonClick(); });
    for (const SizedChoice& choice : sizedChoices_)
        QObject::connect(choice.Radio, &QRadioButton::clicked, &Parent, [this] { RadioButtonClick(); });
    QObject::connect(rbWipe, &QRadioButton::clicked, &Parent, [this] { RadioButtonClick(); });
    // activated fires only on a user's choice, so the setCurrentIndex calls here and in apply do
    // not change TransitionType through this path.
    QObject::connect(cbWipe, &QComboBox::activated, &Parent, [this](int index) { cbWipeChange(index); });

    TransitionTime = new QScrollBar(Qt::Horizontal, &Parent);
    // The range is in output frames. Setting 75 below emits valueChanged, which fills the label
    // before any user move.
    TransitionTime->setRange(5, 125);
    TransitionTimeLabel = new QLabel(&Parent);
    Grid.addWidget(TransitionTime, 0, 4);
    Grid.addWidget(TransitionTimeLabel, 1, 4);
    QObject::connect(TransitionTime, &QScrollBar::valueChanged, &Parent,
        [this](int position) { TransitionTimeChange(position); });

    TransitionType = Transition::Cut;
    cbWipe->setCurrentIndex(0);
    TransitionTime->setValue(DefaultTransitionTime);
}

StillTransitionSettings TransitionControls::Settings() const
{
    StillTransitionSettings settings;
    settings.Type = TransitionType;
    settings.CutTime = CutTime->value();
    // Size is filled only for a sized transition; for a cut or a wipe it keeps its default.
    if (const QSpinBox* size = SizeBox(TransitionType))
        settings.Size = size->value();
    settings.TransitionTime = TransitionTime->value();
    return settings;
}

void TransitionControls::Read(const PlayoutSettings& Settings)
{
    apply(Settings.Transition);
    // Size(Number) here and Sizes[Number] in Write are keyed by the same transition numbers.
    for (const SizedChoice& choice : sizedChoices_)
        choice.Size->setValue(Settings.Size(choice.Number));
    CutTime->setValue(Settings.CutTime);
}

void TransitionControls::Write(PlayoutSettings& Settings) const
{
    Settings.Transition = TransitionType;
    for (const SizedChoice& choice : sizedChoices_)
        Settings.Sizes[choice.Number] = choice.Size->value();
    Settings.CutTime = CutTime->value();
}

void TransitionControls::apply(int Type)
{
    // The settings offer only numbers the window has; anything else is taken as a cut.
    const Transition::Entry* entry = Transition::FromNumber(Type);
    // An unknown number, or one the window does not offer, becomes a cut.
    if (!entry || !entry->Offered())
        entry = Transition::FromNumber(Transition::Cut);
    TransitionType = entry->Number;
    if (entry->Kind == Transition::Kind::Wipe) {
        const auto wipes = Transition::Offered(Transition::Kind::Wipe);
        rbWipe->setChecked(true);
        // The list index is the entry's position among the offered wipes, the same order
        // cbWipeChange maps back to a number.
        cbWipe->setCurrentIndex(int(std::find(wipes.begin(), wipes.end(), entry) - wipes.begin()));
    } else if (QRadioButton* sized = SizedRadio(entry->Number)) {
        sized->setChecked(true);
    } else {
        rbCut->setChecked(true);
    }
}

void TransitionControls::RadioButtonClick()
{
    // A checked sized button, found in the loop below, overrides what the cut and wipe branches
    // set.
    if (rbCut->isChecked())
        TransitionType = Transition::Cut;
    else if (rbWipe->isChecked())
        cbWipeChange(cbWipe->currentIndex());
    for (const SizedChoice& choice : sizedChoices_)
        if (choice.Radio->isChecked())
            TransitionType = std::uint8_t(choice.Number);
}

QRadioButton* TransitionControls::SizedRadio(int Number) const
{
    for (const SizedChoice& choice : sizedChoices_)
        if (choice.Number == Number)
            return choice.Radio;
    return nullptr;
}

QSpinBox* TransitionControls::SizeBox(int Number) const
{
    for (const SizedChoice& choice : sizedChoices_)
        if (choice.Number == Number)
            return choice.Size;
    return nullptr;
}

void TransitionControls::cbWipeChange(int Index)
{
    const auto wipes = Transition::Offered(Transition::Kind::Wipe);
    // An index outside the offered wipes, such as -1 from an empty list, leaves TransitionType as
    // it was.
    if (Index >= 0 && std::size_t(Index) < wipes.size())
        TransitionType = wipes[std::size_t(Index)]->Number;
}

// For example, 75 frames at 40 ms a frame make 3000 ms, shown as "3.0 sec".
void TransitionControls::TransitionTimeChange(int Position)
{
    // A transition writes one picture per output frame.
    TransitionTimeLabel->setText(QString::asprintf("%2.1f sec", Position * OutputFrameRate().FrameMs() / 1000.0));
}

} // namespace air
