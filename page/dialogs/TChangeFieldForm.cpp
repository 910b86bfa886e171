/*
 * Builds the bulk "Change" dialog as a grid where each row holds a label, an old-value control, a
 * Compare box, a new-value control and a Change box. SetValues fills both sides from a
 * FieldChangeValues, and Values reads them back into a new one. The font buttons edit the two
 * style objects kept in fonts_. SetValues copies the given styles into them, Values takes them
 * out, and showFonts writes their "name,size" labels. Each effect box drives effectChange, which
 * shows or hides its parameter box and label. Values reads a parameter only from a box that is not
 * hidden, so effectChange has to run whenever an effect is set.
 */
#include "page/dialogs/TChangeFieldForm.h"

#include "medialib/settings/DialogFolders.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/dialogs/FieldDialogControls.h"
#include "page/dialogs/FieldSetupValues.h"
#include "page/fields/FieldEffect.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a checkable tool button and adds it to group; whether the group is exclusive is set by
// pressAlignment, not here.
QToolButton* alignButton(QWidget* parent, const char* name, const QString& text, QButtonGroup* group)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setCheckable(true);
    group->addButton(button);
    return button;
}

void pressAlignment(QToolButton* left, QToolButton* center, QToolButton* right, int n)
{
    // The group is exclusive only while a button is down, so "none" can be shown.
    QButtonGroup* group = left->group();
    // While an exclusive group has a button down, setChecked(false) on that button is refused.
    // Exclusivity is therefore turned off for the switch, or the old button could not be released.
    group->setExclusive(false);
    left->setChecked(n == 0);
    center->setChecked(n == 1);
    right->setChecked(n == 2);
    group->setExclusive(true);
}

// Looks at the buttons in the order left, centre, right, and the first one down wins. With none
// down the result is 3, which SetAlignment turns back into no button pressed, so the value
// survives a round trip.
int alignment(const QToolButton* left, const QToolButton* center, const QToolButton* right)
{
    return left->isChecked() ? 0 : center->isChecked() ? 1 : right->isChecked() ? 2 : 3;
}

// Gives the same "Name,Size" form as the labels' starting text; for example a 14-point Arial font
// reads "Arial,14".
QString fontText(const TNewFontDialog& style)
{
    return QStringLiteral("%1,%2").arg(style.Font().Name()).arg(style.Font().Size());
}

} // namespace

// All controls are made before the row table places them, because the table holds their pointers.
// Compare and Change are taken by box number, not by grid row: the Font row uses box 6 and the
// Source row box 5.
TChangeFieldForm::TChangeFieldForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangeFieldForm"));
    setWindowTitle(QStringLiteral("Change"));
    setFont(QFont(QStringLiteral("Tahoma")));
    setPalette(QPalette(QColor(0xC0, 0xDC, 0xC0)));
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    main->addLayout(grid);
    // Five headings for the five widgets that every row puts into columns 0 to 4.
    const char* const headings[] = {"Properties", "Old Value", "Compare", "New Value", "Change"};
    for (int c = 0; c < 5; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(headings[c]), this), 0, c);

    cbStartTime = fielddialogs::TimeBox(this, "cbStartTime", QStringLiteral("0"));
    cbStartTimeNew = fielddialogs::TimeBox(this, "cbStartTimeNew", QStringLiteral("0"));
    InEfeckt = fielddialogs::EffectBox(this, "InEfeckt", FieldInEffectNames());
    InEfecktNew = fielddialogs::EffectBox(this, "InEfecktNew", FieldInEffectNames());
    InSpeed = fielddialogs::ParameterBox(this, "InSpeed");
    InSpeedNew = fielddialogs::ParameterBox(this, "InSpeedNew");
    InSpeedLabel = new QLabel(this);
    InSpeedLabelNew = new QLabel(this);
    ShowTime = fielddialogs::TimeBox(this, "ShowTime", QStringLiteral("Wait"));
    ShowTimeNew = fielddialogs::TimeBox(this, "ShowTimeNew", QStringLiteral("Wait"));
    // The out lists are the field's own, "Cut" included, so a field leaving by a cut can be found
    // and given that effect.
    OutEfeckt = fielddialogs::EffectBox(this, "OutEfeckt", FieldOutEffectNames());
    OutEfecktNew = fielddialogs::EffectBox(this, "OutEfecktNew", FieldOutEffectNames());
    OutSpeed = fielddialogs::ParameterBox(this, "OutSpeed");
    OutSpeedNew = fielddialogs::ParameterBox(this, "OutSpeedNew");
    OutSpeedLabel = new QLabel(this);
    OutSpeedLabelNew = new QLabel(this);
    btFont = new QPushButton(QStringLiteral("Select"), this);
    btFontNew = new QPushButton(QStringLiteral("Select"), this);
    FontLabel = new QLabel(QStringLiteral("Arial,14"), this);
    FontLabelNew = new QLabel(QStringLiteral("Arial,14"), this);
    SourceOld = new QLineEdit(this);
    SourceOld->setObjectName(QStringLiteral("SourceOld"));
    SourceNew = new QLineEdit(this);
    SourceNew->setObjectName(QStringLiteral("SourceNew"));
    BitBtn2 = new QToolButton(this);
    BitBtn2->setText(QStringLiteral("..."));
    BitBtn1 = new QToolButton(this);
    BitBtn1->setText(QStringLiteral("..."));
    auto* oldGroup = new QButtonGroup(this);
    auto* newGroup = new QButtonGroup(this);
    LeftAlignment = alignButton(this, "LeftAlignment", QStringLiteral("Left"), oldGroup);
    CenterAlignment = alignButton(this, "CenterAlignment", QStringLiteral("Center"), oldGroup);
    RightAlignment = alignButton(this, "RightAlignment", QStringLiteral("Right"), oldGroup);
    LeftAlignmentNew = alignButton(this, "LeftAlignmentNew", QStringLiteral("Left"), newGroup);
    CenterAlignmentNew = alignButton(this, "CenterAlignmentNew", QStringLiteral("Center"), newGroup);
    RightAlignmentNew = alignButton(this, "RightAlignmentNew", QStringLiteral("Right"), newGroup);
    SetAlignment(0);
    SetAlignmentNew(0);
    cbLocked = new QCheckBox(this);
    cbLocked->setObjectName(QStringLiteral("cbLocked"));
    cbLockedNew = new QCheckBox(this);
    cbLockedNew->setObjectName(QStringLiteral("cbLockedNew"));
    // Boxes are made for numbers 1..RowCount and index 0 stays null. Every compare or change
    // number in the rows table must lie in that range.
    for (int n = 1; n <= FieldChangeValues::RowCount; ++n) {
        Compare[n] = new QCheckBox(this);
        Compare[n]->setObjectName(QStringLiteral("Compare%1").arg(n));
        Change[n] = new QCheckBox(this);
        Change[n]->setObjectName(QStringLiteral("Change%1").arg(n));
    }

    // Packs two or three widgets into one grid cell with no margins; a null third widget is
    // skipped.
    const auto pair = [this](QWidget* a, QWidget* b, QWidget* c = nullptr) {
        auto* cell = new QWidget(this);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : {a, b, c})
            if (w)
                row->addWidget(w);
        return cell;
    };
    struct Row {
        const char* label;
        QWidget* oldValue;
        int compare;
        QWidget* newValue;
        int change;
    };
    // Within each row the Compare and Change boxes carry the same number, so one number ties
    // together both boxes of a property.
    const Row rows[] = {
        {"Start Time", cbStartTime, 1, cbStartTimeNew, 1},
        {"Motion In", pair(InEfeckt, InSpeedLabel, InSpeed), 2, pair(InEfecktNew, InSpeedLabelNew, InSpeedNew), 2},
        {"Show Time", ShowTime, 3, ShowTimeNew, 3},
        {"Motion Out", pair(OutEfeckt, OutSpeedLabel, OutSpeed), 4, pair(OutEfecktNew, OutSpeedLabelNew, OutSpeedNew), 4},
        {"Font", pair(btFont, FontLabel), 6, pair(btFontNew, FontLabelNew), 6},
        {"Source", pair(SourceOld, BitBtn2), 5, pair(SourceNew, BitBtn1), 5},
        {"Alignment", pair(LeftAlignment, CenterAlignment, RightAlignment), 8,
         pair(LeftAlignmentNew, CenterAlignmentNew, RightAlignmentNew), 8},
        {"Locked", cbLocked, 7, cbLockedNew, 7},
    };
    // Row 0 holds the headings, so the properties start at row 1.
    int r = 1;
    for (const Row& row : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(row.label), this), r, 0);
        grid->addWidget(row.oldValue, r, 1);
        grid->addWidget(Compare[row.compare], r, 2);
        grid->addWidget(row.newValue, r, 3);
        grid->addWidget(Change[row.change], r, 4);
        ++r;
    }

    auto* buttons = new QHBoxLayout;
    cbSelected = new QCheckBox(QStringLiteral("Selected"), this);
    cbSelected->setObjectName(QStringLiteral("cbSelected"));
    btOk = new QPushButton(QStringLiteral("Ok"), this);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btOk->setDefault(true);
    buttons->addWidget(cbSelected);
    buttons->addStretch(1);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    main->addLayout(buttons);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Every effect change re-runs effectChange for that side, so the parameter box follows the
    // chosen effect.
    connect(InEfeckt, &QComboBox::currentIndexChanged, this, [this] { effectChange(InEfeckt, InSpeedLabel, InSpeed); });
    connect(InEfecktNew, &QComboBox::currentIndexChanged, this,
            [this] { effectChange(InEfecktNew, InSpeedLabelNew, InSpeedNew); });
    connect(OutEfeckt, &QComboBox::currentIndexChanged, this, [this] { effectChange(OutEfeckt, OutSpeedLabel, OutSpeed); });
    connect(OutEfecktNew, &QComboBox::currentIndexChanged, this,
            [this] { effectChange(OutEfecktNew, OutSpeedLabelNew, OutSpeedNew); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { browse(SourceOld); });
    connect(BitBtn1, &QToolButton::clicked, this, [this] { browse(SourceNew); });
    connect(btFont, &QPushButton::clicked, this, [this] { fontClick(false); });
    connect(btFontNew, &QPushButton::clicked, this, [this] { fontClick(true); });
    (new fielddialogs::NumberKeys(this, true))
        ->watch({cbStartTime, cbStartTimeNew, ShowTime, ShowTimeNew, InSpeed, InSpeedNew, OutSpeed, OutSpeedNew});
    // Run once here because no index change has fired yet, so the parameter boxes start out
    // matching the effects first shown.
    effectChange(InEfeckt, InSpeedLabel, InSpeed);
    effectChange(InEfecktNew, InSpeedLabelNew, InSpeedNew);
    effectChange(OutEfeckt, OutSpeedLabel, OutSpeed);
    effectChange(OutEfecktNew, OutSpeedLabelNew, OutSpeedNew);
    // Replaces the "Arial,14" placeholders with the names and sizes of the styles held in fonts_.
    showFonts();
}

TChangeFieldForm::~TChangeFieldForm() = default;

// The first entry, or the text "Cut" at any position, counts as an effect without a parameter.
// This catches the out list's "Cut" even though it is not that list's first entry.
void TChangeFieldForm::effectChange(QComboBox* effect, QLabel* label, QComboBox* parameter)
{
    fielddialogs::ShowEffectParameters(effect, label, parameter,
                                       effect->currentIndex() == 0 || effect->currentText() == QStringLiteral("Cut"));
}

void TChangeFieldForm::SetAlignment(int n)
{
    pressAlignment(LeftAlignment, CenterAlignment, RightAlignment, n);
}

void TChangeFieldForm::SetAlignmentNew(int n)
{
    pressAlignment(LeftAlignmentNew, CenterAlignmentNew, RightAlignmentNew, n);
}

int TChangeFieldForm::GetAlignment() const
{
    return alignment(LeftAlignment, CenterAlignment, RightAlignment);
}

int TChangeFieldForm::GetAlignmentNew() const
{
    return alignment(LeftAlignmentNew, CenterAlignmentNew, RightAlignmentNew);
}

// Side pairs each half of the values with its set of controls and with the fonts_ style it fills,
// so the same steps serve the old and the new column.
void TChangeFieldForm::SetValues(const FieldChangeValues& values)
{
    struct Side {
        const FieldChangeValues::Side& v;
        FieldChangeValues::Side& fonts;
        QComboBox *start, *in, *inSpeed, *show, *out, *outSpeed;
        QLabel *inLabel, *outLabel;
        QLineEdit* source;
        QCheckBox* locked;
    };
    const Side sides[] = {
        {values.Old, fonts_.Old, cbStartTime, InEfeckt, InSpeed, ShowTime, OutEfeckt, OutSpeed, InSpeedLabel,
         OutSpeedLabel, SourceOld, cbLocked},
        {values.New, fonts_.New, cbStartTimeNew, InEfecktNew, InSpeedNew, ShowTimeNew, OutEfecktNew, OutSpeedNew,
         InSpeedLabelNew, OutSpeedLabelNew, SourceNew, cbLockedNew},
    };
    for (const Side& s : sides) {
        s.start->setEditText(s.v.StartTime);
        // findText gives -1 for a name the list lacks, and max(0, ...) then chooses the first
        // entry instead of leaving the box empty.
        s.in->setCurrentIndex(std::max(0, s.in->findText(QString::fromLatin1(s.v.InEffect))));
        // Called explicitly because setCurrentIndex to the index already shown emits no change
        // signal. The parameter box has to match the effect before the stored speed is written
        // into it.
        effectChange(s.in, s.inLabel, s.inSpeed);
        // An empty stored speed leaves whatever the parameter box shows after effectChange.
        if (!s.v.InSpeed.isEmpty())
            s.inSpeed->setEditText(s.v.InSpeed);
        s.show->setEditText(s.v.ShowTime);
        s.out->setCurrentIndex(std::max(0, s.out->findText(QString::fromLatin1(s.v.OutEffect))));
        effectChange(s.out, s.outLabel, s.outSpeed);
        if (!s.v.OutSpeed.isEmpty())
            s.outSpeed->setEditText(s.v.OutSpeed);
        s.source->setText(s.v.Source);
        // The font labels are refreshed only by showFonts at the end, once both styles are in
        // place.
        s.fonts.Style->AssignStyle(s.v.Style.get());
        s.locked->setChecked(s.v.Locked);
    }
    // Alignment is not part of Side, because each column has its own setter.
    SetAlignment(values.Old.Alignment);
    SetAlignmentNew(values.New.Alignment);
    for (int n = 1; n <= FieldChangeValues::RowCount; ++n) {
        Compare[n]->setChecked(values.Compare[n]);
        Change[n]->setChecked(values.Change[n]);
    }
    cbSelected->setChecked(values.Selected);
    showFonts();
}

// Builds a new FieldChangeValues from the controls; the read lambda fills one side, and alignment
// is passed in already read.
FieldChangeValues TChangeFieldForm::Values() const
{
    FieldChangeValues values;
    const auto read = [](FieldChangeValues::Side& s, const FieldChangeValues::Side& fonts, QComboBox* start,
                         QComboBox* in, QComboBox* inSpeed, QComboBox* show, QComboBox* out, QComboBox* outSpeed,
                         QLineEdit* source, QCheckBox* locked, int align) {
        s.StartTime = start->currentText();
        s.InEffect = in->currentText().toLatin1();
        // isHidden is used because it reflects the explicit hide that effectChange applies, even
        // while the dialog is not on screen; isVisible would be false for every box then. A hidden
        // box stores an empty speed.
        s.InSpeed = !inSpeed->isHidden() ? inSpeed->currentText() : QString();
        s.ShowTime = show->currentText();
        s.OutEffect = out->currentText().toLatin1();
        s.OutSpeed = !outSpeed->isHidden() ? outSpeed->currentText() : QString();
        s.Source = source->text();
        // Each side takes its style from the fonts_ object that the font button edited, not from a
        // control.
        s.Style->AssignStyle(fonts.Style.get());
        s.Locked = locked->isChecked();
        s.Alignment = align;
    };
    read(values.Old, fonts_.Old, cbStartTime, InEfeckt, InSpeed, ShowTime, OutEfeckt, OutSpeed, SourceOld, cbLocked,
         GetAlignment());
    read(values.New, fonts_.New, cbStartTimeNew, InEfecktNew, InSpeedNew, ShowTimeNew, OutEfecktNew, OutSpeedNew,
         SourceNew, cbLockedNew, GetAlignmentNew());
    for (int n = 1; n <= FieldChangeValues::RowCount; ++n) {
        values.Compare[n] = Compare[n]->isChecked();
        values.Change[n] = Change[n]->isChecked();
    }
    values.Selected = cbSelected->isChecked();
    return values;
}

// The file dialog starts from the current text, or from the folder remembered under FieldSource.
// Cancelling (an empty result) changes neither the text nor the remembered folder.
void TChangeFieldForm::browse(QLineEdit* edit)
{
    const QString dialog = QString::fromLatin1(FieldSourceDialog);
    const QString file = QFileDialog::getOpenFileName(this, QString(),
        DialogStartPath(edit->text(), ombrix::dialogStartFolder(dialog)), FieldSourceFileFilter());
    if (file.isEmpty())
        return;
    ombrix::rememberDialogFolder(dialog, file);
    edit->setText(file);
}

// While the font dialog runs, Apply refreshes the labels through OnApply. The handler is cleared
// afterwards so the style no longer calls into this dialog, and the last showFonts covers a change
// made with OK.
void TChangeFieldForm::fontClick(bool newSide)
{
    TNewFontDialog& style = *(newSide ? fonts_.New : fonts_.Old).Style;
    style.OnApply = [this](void*) { showFonts(); };
    style.Execute(this);
    style.OnApply = {};
    showFonts();
}

void TChangeFieldForm::showFonts()
{
    FontLabel->setText(fontText(*fonts_.Old.Style));
    FontLabelNew->setText(fontText(*fonts_.New.Style));
}
