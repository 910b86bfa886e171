/*
 * Edits one field's properties in a two-tab dialog: "Text" and "Picture", plus position, size, and
 * Ok, Apply and Cancel. SetValues pushes a FieldSetupValues snapshot into the controls, and
 * Values() reads a fresh snapshot back out. Apply hands that snapshot to the TGrafika object and
 * then re-syncs the style from it. The style in values_.Style is live shared state: the font
 * dialog, the colour forms and the Border and Shadow spin boxes all write into it directly, and
 * Values() copies it. The loading_ flag mutes the time label and the record preview while
 * SetValues runs, and showingText_ keeps text_ holding the field's whole text.
 */
#include "page/dialogs/TFieldSetup.h"

#include "medialib/forms/TColorForm.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/settings/DialogFolders.h"
#include "medialib/text/CodePages.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/dialogs/FieldDialogControls.h"
#include "page/fields/FieldEffect.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "platform/system/WindowsPath.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <limits>

namespace {

// The combo index is what TipasChange and BitBtn2Click compare against FieldType's constants and
// what Values() stores as Type, so this order must follow those constants.
const char* const Types[] = {"Text", "Numeric", "Chat", "Search in dBase", "Static Data"};
// Index 0 is the only static motion: EfektasChange treats any index above 0 as moving, and
// SetValues clamps a stored motion to 0..2.
const char* const Motions[] = {"Static", "Roll", "Crawl"};
// Presets only: cbFormat is editable, so any typed text is kept as well, and Values() stores
// currentText; the empty first entry offers "no format".
const char* const Formats[] = {"", "%s", "%d", "%f", "%d%%", "( %s )", "%d%%", "Total = %d", "%5.1f", "%-10s",
                               "upper(%s)", "lower(%s)", "proper(%s)", "word(%s;1)", "^mm:ss"};
// DrawMode's index is stored as PictureFit, and SetValues clamps it to these four entries (0..3).
const char* const Fits[] = {"None", "Center", "Tile", "Stretch"};

// A named spin box; because QSpinBox clamps setValue to its range, a stored value outside
// minimum..maximum shows as the nearest bound.
QSpinBox* spin(QWidget* parent, const char* name, int minimum, int maximum)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    return box;
}

// Every button made here is checkable; callers that need a plain push button, such as the colour
// swatches, switch that off afterwards.
QToolButton* toggle(QWidget* parent, const char* name, const QString& text, const QString& hint = {})
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setCheckable(true);
    return button;
}

// Returns the tag of the first checked button in list order, or none when no button is up; for
// example, an all-up horizontal alignment row gives 3.
int checkedTag(const std::initializer_list<std::pair<QToolButton*, int>>& buttons, int none)
{
    for (const auto& [button, tag] : buttons)
        if (button->isChecked())
            return tag;
    return none;
}

// Checks only the button whose value equals tag and unchecks the rest; a tag matching no button,
// such as VAlignment 0, leaves the whole row up.
void checkTag(const std::initializer_list<std::pair<QToolButton*, int>>& buttons, int tag)
{
    for (const auto& [button, value] : buttons) {
        // Blocking keeps alignmentToggled from running for each programmatic change, so restoring
        // a row does not re-trigger the hand-kept exclusivity.
        const QSignalBlocker block(button);
        button->setChecked(value == tag);
    }
}

} // namespace

// object may be null: the controls then keep the defaults set up in build(), and Apply and Ok
// write nothing.
TFieldSetup::TFieldSetup(TGrafika* object, bool sd169, QWidget* parent)
    : QDialog(parent)
    , object_(object)
    , sd169_(sd169)
{
    setObjectName(QStringLiteral("FieldSetup"));
    setWindowTitle(QStringLiteral("Field properties"));
    setFont(QFont(QStringLiteral("Tahoma")));
    setPalette(QPalette(QColor(0xC0, 0xDC, 0xC0)));
    // build() must run before SetValues, since SetValues and every handler it triggers touch the
    // controls it creates.
    build();
    if (object_)
        SetValues(FieldSetupValues::FromObject(*object_, sd169_));
}

TFieldSetup::~TFieldSetup() = default;

void TFieldSetup::build()
{
    // Creates every control, lays them out, and connects the handlers last, so no handler fires
    // while the layout is still half built.
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    cbFieldName = new QComboBox(this);
    cbFieldName->setObjectName(QStringLiteral("cbFieldName"));
    cbFieldName->setEditable(true);
    // Typed names are not added to the list; the list is rebuilt from the source file by
    // SourceChange.
    cbFieldName->setInsertPolicy(QComboBox::NoInsert);
    cbFieldName->setMinimumWidth(260);
    ShowName = new QCheckBox(this);
    ShowName->setObjectName(QStringLiteral("ShowName"));
    ShowName->setToolTip(QStringLiteral("Show Name"));
    cbLock = new QCheckBox(QStringLiteral("Lock Field"), this);
    cbLock->setObjectName(QStringLiteral("cbLock"));
    top->addWidget(new QLabel(QStringLiteral("Name"), this));
    top->addWidget(cbFieldName, 1);
    top->addWidget(ShowName);
    top->addWidget(cbLock);
    main->addLayout(top);

    Page = new QTabWidget(this);
    Page->setObjectName(QStringLiteral("Page"));
    main->addWidget(Page, 1);

    // ---- "Text"
    auto* text = new QWidget(Page);
    auto* grid = new QGridLayout(text);
    int row = 0;
    btFont = new QPushButton(QStringLiteral("Font"), text);
    btFont->setObjectName(QStringLiteral("btFont"));
    FontLabel = new QLabel(QStringLiteral("Arial,14"), text);
    FontLabel->setObjectName(QStringLiteral("FontLabel"));
    ForegroundColor = toggle(text, "ForegroundColor", QString(), QStringLiteral("Set Foreground Color"));
    BorderColor = toggle(text, "BorderColor", QString(), QStringLiteral("Set Border Color"));
    ShadowColor = toggle(text, "ShadowColor", QString(), QStringLiteral("Set Shadow Color"));
    // The three colour buttons come from toggle() but act as plain buttons: each shows a gradient
    // icon painted by paintSwatches and opens the colour form on click.
    for (QToolButton* swatch : {ForegroundColor, BorderColor, ShadowColor}) {
        swatch->setCheckable(false);
        swatch->setIconSize(QSize(24, 16));
    }
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(btFont);
    fontRow->addWidget(FontLabel, 1);
    fontRow->addWidget(ForegroundColor);
    fontRow->addWidget(BorderColor);
    fontRow->addWidget(ShadowColor);
    grid->addLayout(fontRow, row++, 0, 1, 4);

    BSize = spin(text, "BSize", 0, FieldSetupValues::BorderSizeMax);
    SSize = spin(text, "SSize", 0, FieldSetupValues::ShadowSizeMax);
    ShadowOffset = toggle(text, "ShadowOffset", QStringLiteral("Offset"), QStringLiteral("Offset"));
    ShadowDrop = toggle(text, "ShadowDrop", QStringLiteral("Drop"), QStringLiteral("Drop"));
    // The group is exclusive, so exactly one of Offset and Drop stays checked; Offset is the
    // default, and Values() records only whether Drop is checked.
    auto* shadowGroup = new QButtonGroup(this);
    shadowGroup->addButton(ShadowOffset);
    shadowGroup->addButton(ShadowDrop);
    ShadowOffset->setChecked(true);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel(QStringLiteral("Border"), text));
    sizes->addWidget(BSize);
    sizes->addWidget(new QLabel(QStringLiteral("Shadow"), text));
    sizes->addWidget(SSize);
    sizes->addWidget(ShadowOffset);
    sizes->addWidget(ShadowDrop);
    grid->addLayout(sizes, row++, 0, 1, 4);

    Tipas = new QComboBox(text);
    Tipas->setObjectName(QStringLiteral("Tipas"));
    for (const char* type : Types)
        Tipas->addItem(QString::fromLatin1(type));
    // Shown only for the chat type (see TipasChange); the chosen image lives in separationImage_,
    // not in a control.
    Delimiter = new QPushButton(QStringLiteral("Seperation"), text);
    Delimiter->setObjectName(QStringLiteral("Delimiter"));
    DelimiterClear = new QToolButton(text);
    DelimiterClear->setObjectName(QStringLiteral("DelimiterClear"));
    DelimiterClear->setText(QStringLiteral("X"));
    DelimiterClear->setToolTip(QStringLiteral("No Seperation"));
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("Type"), text));
    typeRow->addWidget(Tipas, 1);
    typeRow->addWidget(Delimiter);
    typeRow->addWidget(DelimiterClear);
    grid->addLayout(typeRow, row++, 0, 1, 4);

    // Kerning and leading take symmetric ranges around zero, so negative spacing can be entered.
    Kerning = spin(text, "Kerning", -FieldSetupValues::KerningLimit, FieldSetupValues::KerningLimit);
    cbAutoKerning = new QCheckBox(QStringLiteral("Auto"), text);
    cbAutoKerning->setObjectName(QStringLiteral("cbAutoKerning"));
    Leading = spin(text, "Leading", -FieldSetupValues::LeadingLimit, FieldSetupValues::LeadingLimit);
    WordWrap = new QCheckBox(QStringLiteral("Word Wrap"), text);
    WordWrap->setObjectName(QStringLiteral("WordWrap"));
    auto* spacing = new QHBoxLayout;
    spacing->addWidget(new QLabel(QStringLiteral("Kerning"), text));
    spacing->addWidget(Kerning);
    spacing->addWidget(cbAutoKerning);
    spacing->addWidget(new QLabel(QStringLiteral("Leading"), text));
    spacing->addWidget(Leading);
    spacing->addWidget(WordWrap);
    grid->addLayout(spacing, row++, 0, 1, 4);

    LeftAlignment = toggle(text, "LeftAlignment", QStringLiteral("Left"));
    CenterAlignment = toggle(text, "CenterAlignment", QStringLiteral("Center"));
    RightAlignment = toggle(text, "RightAlignment", QStringLiteral("Right"));
    VTop = toggle(text, "VTop", QStringLiteral("Top"));
    VCenter = toggle(text, "VCenter", QStringLiteral("Middle"));
    VBottom = toggle(text, "VBottom", QStringLiteral("Bottom"));
    auto* align = new QHBoxLayout;
    // These buttons sit in no QButtonGroup: each row may have every button up, so alignmentToggled
    // keeps each row exclusive by hand.
    for (QToolButton* b : {LeftAlignment, CenterAlignment, RightAlignment, VTop, VCenter, VBottom}) {
        align->addWidget(b);
        connect(b, &QToolButton::toggled, this, [this, b](bool on) { alignmentToggled(b, on); });
    }
    grid->addLayout(align, row++, 0, 1, 4);

    edText = new QLineEdit(text);
    edText->setObjectName(QStringLiteral("edText"));
    cbFormat = new QComboBox(text);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    cbFormat->setEditable(true);
    cbFormat->setInsertPolicy(QComboBox::NoInsert);
    for (const char* format : Formats)
        cbFormat->addItem(QString::fromLatin1(format));
    TextVisible = new QCheckBox(QStringLiteral("Visible"), text);
    TextVisible->setObjectName(QStringLiteral("TextVisible"));
    grid->addWidget(new QLabel(QStringLiteral("Text"), text), row, 0);
    grid->addWidget(edText, row, 1, 1, 2);
    grid->addWidget(TextVisible, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Format"), text), row, 0);
    grid->addWidget(cbFormat, row++, 1, 1, 3);

    Source = new QLineEdit(text);
    Source->setObjectName(QStringLiteral("Source"));
    BitBtn2 = new QToolButton(text);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setText(QStringLiteral("..."));
    // The record box is shown or hidden by SourceChange, according to whether the source reader
    // asks for it.
    RecordPanel = new QWidget(text);
    RecordPanel->setObjectName(QStringLiteral("RecordPanel"));
    auto* record = new QHBoxLayout(RecordPanel);
    record->setContentsMargins(0, 0, 0, 0);
    dBaseRecord = spin(RecordPanel, "dBaseRecord", 0, FieldSetupValues::RecordMax);
    dBaseRecord->setToolTip(QStringLiteral("Record"));
    record->addWidget(dBaseRecord);
    grid->addWidget(new QLabel(QStringLiteral("Source"), text), row, 0);
    grid->addWidget(Source, row, 1);
    grid->addWidget(BitBtn2, row, 2);
    grid->addWidget(RecordPanel, row++, 3);

    MotionPanel = new QGroupBox(text);
    MotionPanel->setObjectName(QStringLiteral("MotionPanel"));
    auto* motion = new QGridLayout(MotionPanel);
    Efektas = new QComboBox(MotionPanel);
    Efektas->setObjectName(QStringLiteral("Efektas"));
    for (const char* m : Motions)
        Efektas->addItem(QString::fromLatin1(m));
    GreitisLabel = new QLabel(QStringLiteral("Speed"), MotionPanel);
    Greitis = new QComboBox(MotionPanel);
    Greitis->setObjectName(QStringLiteral("Greitis"));
    // The items are "1" to SpeedCount, so the stored SpeedIndex is the shown number minus one.
    for (int i = 1; i <= FieldSetupValues::SpeedCount; ++i)
        Greitis->addItem(QString::number(i));
    Loop = new QCheckBox(QStringLiteral("Loop"), MotionPanel);
    Loop->setObjectName(QStringLiteral("Loop"));
    motion->addWidget(Efektas, 0, 0);
    motion->addWidget(GreitisLabel, 0, 1);
    motion->addWidget(Greitis, 0, 2);
    motion->addWidget(Loop, 0, 3);
    // Start time and the in and out effects apply only to a static field; EfektasChange hides this
    // panel whenever a motion is chosen.
    EffectPanel = new QWidget(MotionPanel);
    EffectPanel->setObjectName(QStringLiteral("EffectPanel"));
    auto* effects = new QGridLayout(EffectPanel);
    InEfeckt = fielddialogs::EffectBox(EffectPanel, "InEfeckt", FieldInEffectNames());
    OutEfeckt = fielddialogs::EffectBox(EffectPanel, "OutEfeckt", FieldOutEffectNames());
    InSpeedLabel = new QLabel(EffectPanel);
    OutSpeedLabel = new QLabel(EffectPanel);
    InSpeed = fielddialogs::ParameterBox(EffectPanel, "InSpeed");
    OutSpeed = fielddialogs::ParameterBox(EffectPanel, "OutSpeed");
    cbStartTime = fielddialogs::TimeBox(EffectPanel, "cbStartTime", QStringLiteral("0"));
    effects->addWidget(new QLabel(QStringLiteral("Start"), EffectPanel), 0, 0);
    effects->addWidget(cbStartTime, 0, 1);
    effects->addWidget(new QLabel(QStringLiteral("In"), EffectPanel), 1, 0);
    effects->addWidget(InEfeckt, 1, 1);
    effects->addWidget(InSpeedLabel, 1, 2);
    effects->addWidget(InSpeed, 1, 3);
    effects->addWidget(new QLabel(QStringLiteral("Out"), EffectPanel), 2, 0);
    effects->addWidget(OutEfeckt, 2, 1);
    effects->addWidget(OutSpeedLabel, 2, 2);
    effects->addWidget(OutSpeed, 2, 3);
    motion->addWidget(EffectPanel, 1, 0, 1, 4);
    ShowTimePanel = new QWidget(MotionPanel);
    ShowTimePanel->setObjectName(QStringLiteral("ShowTimePanel"));
    auto* show = new QHBoxLayout(ShowTimePanel);
    show->setContentsMargins(0, 0, 0, 0);
    ChatTime = fielddialogs::TimeBox(ShowTimePanel, "ChatTime", QStringLiteral("Wait"));
    show->addWidget(new QLabel(QStringLiteral("Show Time"), ShowTimePanel));
    show->addWidget(ChatTime);
    // Filled by UpdateTimeLabel with the total time worked out from the current snapshot.
    TimeLabel = new QLabel(QStringLiteral("Time : 0"), MotionPanel);
    TimeLabel->setObjectName(QStringLiteral("TimeLabel"));
    motion->addWidget(ShowTimePanel, 2, 0, 1, 3);
    motion->addWidget(TimeLabel, 2, 3);
    grid->addWidget(MotionPanel, row++, 0, 1, 4);
    Page->addTab(text, QStringLiteral("Text"));

    // ---- "Picture"
    auto* picture = new QWidget(Page);
    auto* pgrid = new QGridLayout(picture);
    DrawMode = new QComboBox(picture);
    DrawMode->setObjectName(QStringLiteral("DrawMode"));
    for (const char* fit : Fits)
        DrawMode->addItem(QString::fromLatin1(fit));
    ToLeft = toggle(picture, "ToLeft", QStringLiteral("Left"));
    ToRight = toggle(picture, "ToRight", QStringLiteral("Right"));
    ToUp = toggle(picture, "ToUp", QStringLiteral("Up"));
    ToDown = toggle(picture, "ToDown", QStringLiteral("Down"));
    // Ids 0 to 3 match the tags used by checkTag and checkedTag; the group's exclusivity keeps a
    // single direction chosen.
    auto* directionGroup = new QButtonGroup(this);
    int tag = 0;
    auto* direction = new QHBoxLayout;
    for (QToolButton* b : {ToLeft, ToRight, ToUp, ToDown}) {
        directionGroup->addButton(b, tag++);
        direction->addWidget(b);
    }
    // Right is the default direction, and it is also what Values() reports when no direction
    // button is checked.
    ToRight->setChecked(true);
    Source2 = new QLineEdit(picture);
    Source2->setObjectName(QStringLiteral("Source2"));
    BitBtn1 = new QToolButton(picture);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setText(QStringLiteral("..."));
    // Stays hidden until Source2Change loads a picture; scaled contents squeeze any picture into
    // 160 x 90.
    Image32 = new QLabel(picture);
    Image32->setObjectName(QStringLiteral("Image32"));
    Image32->setFixedSize(160, 90);
    Image32->setScaledContents(true);
    Image32->hide();
    PictureValue = new QLineEdit(picture);
    PictureValue->setObjectName(QStringLiteral("PictureValue"));
    PictureVisible = new QCheckBox(QStringLiteral("Visible"), picture);
    PictureVisible->setObjectName(QStringLiteral("PictureVisible"));
    pgrid->addWidget(new QLabel(QStringLiteral("Draw Mode"), picture), 0, 0);
    pgrid->addWidget(DrawMode, 0, 1);
    pgrid->addLayout(direction, 0, 2, 1, 2);
    pgrid->addWidget(new QLabel(QStringLiteral("Picture"), picture), 1, 0);
    pgrid->addWidget(Source2, 1, 1, 1, 2);
    pgrid->addWidget(BitBtn1, 1, 3);
    pgrid->addWidget(new QLabel(QStringLiteral("Value"), picture), 2, 0);
    pgrid->addWidget(PictureValue, 2, 1, 1, 2);
    pgrid->addWidget(PictureVisible, 2, 3);
    pgrid->addWidget(Image32, 3, 1, 1, 3);
    Page->addTab(picture, QStringLiteral("Picture"));

    // ---- position, size and buttons
    auto* position = new QGroupBox(QStringLiteral("Position && Size"), this);
    auto* pos = new QHBoxLayout(position);
    LeftPosition = spin(position, "LeftPosition", FieldSetupValues::PositionMin, FieldSetupValues::PositionMax);
    TopPosition = spin(position, "TopPosition", FieldSetupValues::PositionMin, FieldSetupValues::PositionMax);
    WidthPosition = spin(position, "WidthPosition", FieldSetupValues::PositionMin, FieldSetupValues::PositionMax);
    HeightPosition = spin(position, "HeightPosition", FieldSetupValues::PositionMin, FieldSetupValues::PositionMax);
    const char* const posLabels[] = {"Left", "Top", "Width", "Height"};
    int label = 0;
    for (QSpinBox* box : {LeftPosition, TopPosition, WidthPosition, HeightPosition}) {
        pos->addWidget(new QLabel(QString::fromLatin1(posLabels[label++]), position));
        pos->addWidget(box);
    }
    cb16x9 = new QCheckBox(QStringLiteral("Aspect Ratio 16:9"), this);
    cb16x9->setObjectName(QStringLiteral("cb16x9"));
    // The 16:9 choice is offered only when the dialog was opened with sd169.
    cb16x9->setVisible(sd169_);
    main->addWidget(position);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cb16x9);
    buttons->addStretch(1);
    btOk = new QPushButton(QStringLiteral("Ok"), this);
    btApply = new QPushButton(QStringLiteral("Apply"), this);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btOk->setDefault(true);
    buttons->addWidget(btOk);
    buttons->addWidget(btApply);
    buttons->addWidget(btCancel);
    main->addLayout(buttons);

    // Ok applies first and then closes; with no object the apply step returns at once, but the
    // dialog still closes as accepted.
    connect(btOk, &QPushButton::clicked, this, [this] {
        btApplyClick();
        accept();
    });
    connect(btApply, &QPushButton::clicked, this, &TFieldSetup::btApplyClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btFont, &QPushButton::clicked, this, &TFieldSetup::btFontClick);
    connect(ForegroundColor, &QToolButton::clicked, this, [this] { ColorClick(1); });
    connect(BorderColor, &QToolButton::clicked, this, [this] { ColorClick(2); });
    connect(ShadowColor, &QToolButton::clicked, this, [this] { ColorClick(3); });
    connect(Tipas, &QComboBox::currentIndexChanged, this, &TFieldSetup::TipasChange);
    // A speed change re-runs TipasChange, so the visibility that depends on the motion is worked
    // out again.
    connect(Greitis, &QComboBox::currentIndexChanged, this, &TFieldSetup::TipasChange);
    connect(Efektas, &QComboBox::currentIndexChanged, this, &TFieldSetup::EfektasChange);
    connect(InEfeckt, &QComboBox::currentIndexChanged, this, &TFieldSetup::InEfecktChange);
    connect(OutEfeckt, &QComboBox::currentIndexChanged, this, &TFieldSetup::OutEfecktChange);
    connect(cbAutoKerning, &QCheckBox::clicked, this, &TFieldSetup::cbAutoKerningClick);
    connect(WordWrap, &QCheckBox::clicked, this, &TFieldSetup::WordWrapClick);
    connect(Source, &QLineEdit::textChanged, this, &TFieldSetup::SourceChange);
    connect(Source2, &QLineEdit::textChanged, this, &TFieldSetup::Source2Change);
    // The aspect choice changes how the picture is loaded, so toggling it reloads the preview.
    connect(cb16x9, &QCheckBox::clicked, this, &TFieldSetup::Source2Change);
    connect(BitBtn1, &QToolButton::clicked, this, &TFieldSetup::BitBtn1Click);
    connect(BitBtn2, &QToolButton::clicked, this, &TFieldSetup::BitBtn2Click);
    connect(Delimiter, &QPushButton::clicked, this, &TFieldSetup::DelimiterClick);
    // Clearing only empties separationImage_; no control shows the image, so nothing else needs
    // updating.
    connect(DelimiterClear, &QToolButton::clicked, this, [this] { separationImage_.clear(); });
    // A new name can pick a different column or element, so the record preview is refreshed too.
    connect(cbFieldName, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        cbFieldName->setToolTip(name);
        dBaseRecordChange();
    });
    connect(dBaseRecord, &QSpinBox::valueChanged, this, &TFieldSetup::dBaseRecordChange);
    (new fielddialogs::NumberKeys(this, false))->watch({cbStartTime, ChatTime, InSpeed, OutSpeed});
    // Each timing box feeds the total time, so any typed change refreshes the label.
    for (QComboBox* box : {cbStartTime, ChatTime, InSpeed, OutSpeed}) {
        connect(box, &QComboBox::currentTextChanged, this, &TFieldSetup::UpdateTimeLabel);
    }
    // The box holds one line; the field's text is kept whole beside it, so a long text or one of
    // several lines is stored again as it was unless the user edits it.
    for (QLineEdit* edit : {edText, PictureValue, Source, Source2})
        edit->setMaxLength(std::numeric_limits<int>::max());
    // Writes done by showText are skipped here, so text_ keeps the whole text it was given rather
    // than what the one-line box shows.
    connect(edText, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!showingText_)
            text_ = t;
    });
    // The tooltip shows the whole value, which can be longer than the box.
    for (QLineEdit* edit : {edText, PictureValue}) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit](const QString& t) {
            edit->setToolTip(t);
            UpdateTimeLabel();
        });
    }
    connect(cbFormat, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        cbFormat->setToolTip(t);
        UpdateTimeLabel();
    });
    // The sizes go straight into the live style as bytes; the spin ranges end at BorderSizeMax and
    // ShadowSizeMax.
    connect(BSize, &QSpinBox::valueChanged, this, [this](int v) { values_.Style->SetBorderSize(std::uint8_t(v)); });
    connect(SSize, &QSpinBox::valueChanged, this, [this](int v) { values_.Style->SetShadowSize(std::uint8_t(v)); });
    // TotalTimeText is computed from the whole Values() snapshot, so every control it can depend
    // on re-runs UpdateTimeLabel.
    connect(WidthPosition, &QSpinBox::valueChanged, this, &TFieldSetup::UpdateTimeLabel);
    connect(Greitis, &QComboBox::currentIndexChanged, this, &TFieldSetup::UpdateTimeLabel);
    connect(Efektas, &QComboBox::currentIndexChanged, this, &TFieldSetup::UpdateTimeLabel);
    connect(HeightPosition, &QSpinBox::valueChanged, this, &TFieldSetup::UpdateTimeLabel);
}

// Fills every control from v. The order matters: type and motion come before their visibility
// handlers, the style comes before the font label, the source list and the size spins, and each
// effect comes before its parameter.
void TFieldSetup::SetValues(const FieldSetupValues& v)
{
    // While loading_ is set, UpdateTimeLabel and dBaseRecordChange return early and TipasChange
    // keeps the stored show time, so no half-filled snapshot is read.
    loading_ = true;
    LeftPosition->setValue(v.Left);
    TopPosition->setValue(v.Top);
    WidthPosition->setValue(v.Width);
    HeightPosition->setValue(v.Height);
    // Any page other than 1 opens the "Text" tab.
    Page->setCurrentIndex(v.ActivePage == 1 ? 1 : 0);
    cbFieldName->setEditText(v.Name);
    // An out-of-range type is clamped; for example, 7 with TypeCount 5 selects index 4.
    Tipas->setCurrentIndex(std::clamp(v.Type, 0, FieldSetupValues::TypeCount - 1));
    Efektas->setCurrentIndex(std::clamp(v.Motion, 0, 2));
    Loop->setChecked(v.Loop);
    // Called directly because setCurrentIndex emits nothing when the index is unchanged, and the
    // visibility must still match v.
    TipasChange();
    EfektasChange();
    ShowName->setChecked(v.ShowName);
    TextVisible->setChecked(v.TextVisible);
    PictureVisible->setChecked(v.PictureVisible);
    {
        // Both are restored exactly as stored, even together: setChecked emits no clicked signal,
        // so the mutual unchecking in the click handlers never runs here.
        const QSignalBlocker a(cbAutoKerning), b(WordWrap);
        cbAutoKerning->setChecked(v.AutoKerning);
        WordWrap->setChecked(v.WordWrap);
    }
    separationImage_ = v.SeparationImage;
    // An Alignment of 3, or a VAlignment of 0, matches no button and leaves that row all up;
    // Values() maps this back to the same number.
    checkTag({{LeftAlignment, 0}, {CenterAlignment, 1}, {RightAlignment, 2}}, v.Alignment);
    checkTag({{VTop, 1}, {VCenter, 2}, {VBottom, 3}}, v.VAlignment);
    dBaseRecord->setValue(v.RecordNumber);
    checkTag({{ToLeft, 0}, {ToRight, 1}, {ToUp, 2}, {ToDown, 3}}, std::clamp(v.Direction, 0, 3));
    Greitis->setCurrentIndex(std::clamp(v.SpeedIndex, 0, FieldSetupValues::SpeedCount - 1));
    // Goes through showText so text_ keeps the full, possibly multi-line text even though the box
    // shows one line.
    showText(v.Text);
    PictureValue->setText(v.PictureValue);
    ChatTime->setEditText(v.ShowTime);
    cbStartTime->setEditText(v.StartTime);
    cb16x9->setChecked(v.AspectRatio16x9);
    DrawMode->setCurrentIndex(std::clamp(v.PictureFit, 0, 3));
    Source2->setText(v.PictureSource);
    // The style is copied before BSize and SSize are set, because their handlers write into the
    // style; the other order would let AssignStyle overwrite the sizes.
    values_.Style->AssignStyle(v.Style.get());
    BSize->setValue(v.BorderSize);
    SSize->setValue(v.ShadowSize);
    (v.ShadowDrop ? ShadowDrop : ShadowOffset)->setChecked(true);
    Kerning->setValue(v.Kerning);
    Leading->setValue(v.Leading);
    FontApply();
    // SourceChange is also called directly: setText emits nothing when the text is unchanged, and
    // the name list and the record box must still be built, using the font's code page from the
    // style just assigned.
    Source->setText(v.Source);
    SourceChange();
    // SourceChange rebuilt the name list, so the stored name is put back into the edit text
    // afterwards.
    cbFieldName->setEditText(v.Name);
    // The effect's own parameter list first, then the stored parameter into its box.
    InEfeckt->setCurrentIndex(std::max(0, InEfeckt->findText(QString::fromLatin1(v.InEffect))));
    InEfecktChange();
    InSpeed->setEditText(v.InSpeed);
    OutEfeckt->setCurrentIndex(std::max(0, OutEfeckt->findText(QString::fromLatin1(v.OutEffect))));
    OutEfecktChange();
    OutSpeed->setEditText(v.OutSpeed);
    cbLock->setChecked(v.Locked);
    cbFormat->setEditText(v.Format);
    // Called directly for the same reason as SourceChange, and after cb16x9 is set, since the load
    // depends on the aspect choice.
    Source2Change();
    paintSwatches();
    // loading_ is cleared first, so this one UpdateTimeLabel call reads the fully filled controls.
    loading_ = false;
    UpdateTimeLabel();
}

// Builds a snapshot from the controls, except that the text comes from text_ and the style is
// copied from the live values_.Style.
FieldSetupValues TFieldSetup::Values() const
{
    FieldSetupValues v;
    v.Left = LeftPosition->value();
    v.Top = TopPosition->value();
    v.Width = WidthPosition->value();
    v.Height = HeightPosition->value();
    v.Name = cbFieldName->currentText();
    v.ShowName = ShowName->isChecked();
    v.ActivePage = Page->currentIndex();
    v.Type = Tipas->currentIndex();
    v.Motion = Efektas->currentIndex();
    v.Loop = Loop->isChecked();
    v.SeparationImage = separationImage_;
    v.Kerning = Kerning->value();
    v.AutoKerning = cbAutoKerning->isChecked();
    v.Leading = Leading->value();
    v.WordWrap = WordWrap->isChecked();
    // checkedTag's fallbacks: 3 when no horizontal button is up, 0 when no vertical one is, and 1
    // (right) when no direction is.
    v.Alignment = checkedTag({{LeftAlignment, 0}, {CenterAlignment, 1}, {RightAlignment, 2}}, 3);
    v.VAlignment = checkedTag({{VTop, 1}, {VCenter, 2}, {VBottom, 3}}, 0);
    v.Text = text_;
    v.Format = cbFormat->currentText();
    v.TextVisible = TextVisible->isChecked();
    v.SpeedIndex = Greitis->currentIndex();
    // Effect names are kept as Latin-1 bytes, matching the fromLatin1 lookups in SetValues.
    v.InEffect = InEfeckt->currentText().toLatin1();
    v.InSpeed = InSpeed->currentText();
    v.OutEffect = OutEfeckt->currentText().toLatin1();
    v.OutSpeed = OutSpeed->currentText();
    v.StartTime = cbStartTime->currentText();
    v.ShowTime = ChatTime->currentText();
    v.Source = Source->text();
    v.RecordNumber = dBaseRecord->value();
    v.PictureFit = DrawMode->currentIndex();
    v.Direction = checkedTag({{ToLeft, 0}, {ToRight, 1}, {ToUp, 2}, {ToDown, 3}}, 1);
    v.PictureSource = Source2->text();
    v.PictureValue = PictureValue->text();
    v.PictureVisible = PictureVisible->isChecked();
    v.AspectRatio16x9 = cb16x9->isChecked();
    v.Locked = cbLock->isChecked();
    v.BorderSize = BSize->value();
    v.ShadowSize = SSize->value();
    v.ShadowDrop = ShadowDrop->isChecked();
    v.Style->AssignStyle(values_.Style.get());
    return v;
}

// Does nothing without an object or a field; otherwise it runs the before-apply hook, writes the
// snapshot and then reports to the after-apply hook with the dialog's parent.
void TFieldSetup::btApplyClick()
{
    if (!object_ || !object_->Field())
        return;
    if (OnBeforeApply)
        OnBeforeApply();
    // The snapshot is read after OnBeforeApply, so anything that hook changes is already included.
    const FieldSetupValues v = Values();
    v.ApplyTo(*object_, sd169_);
    // The dialog goes on from what the field now holds (its style's attributes included).
    values_.Style->AssignStyle(v.Style.get());
    if (OnApplied)
        OnApplied(parent());
}

// Sets text_ before filling the box and raises showingText_ around setText, so the edText handler
// cannot replace text_ with the box's one-line version.
void TFieldSetup::showText(const QString& text)
{
    text_ = text;
    showingText_ = true;
    edText->setText(text);
    showingText_ = false;
}

// Shows the controls that the chosen type uses, then refreshes the total time.
void TFieldSetup::TipasChange()
{
    const int type = Tipas->currentIndex();
    const bool chat = type == FieldType::ftChat;
    Delimiter->setVisible(chat);
    DelimiterClear->setVisible(chat);
    // The motion combo applies only to text, numeric and static data fields; search and chat
    // fields stay static.
    const bool moving = type == FieldType::ftText || type == FieldType::ftNumeric || type == FieldType::ftStaticData;
    Efektas->setVisible(moving);
    Loop->setVisible(moving && Efektas->currentIndex() > 0);
    ShowTimePanel->setVisible(chat || Efektas->currentIndex() == 0);
    // A chat field needs a number of seconds to show, so a non-numeric entry such as "Wait" is
    // replaced by ChatShowTime; this is skipped while loading, so a stored value survives.
    if (chat && !loading_) {
        bool number = false;
        ChatTime->currentText().toInt(&number);
        if (!number)
            ChatTime->setEditText(QString::number(FieldType::ChatShowTime));
    }
    UpdateTimeLabel();
}

// Any motion other than static shows speed and loop and hides the start and effect panel; static
// does the opposite, and chat always keeps its show time.
void TFieldSetup::EfektasChange()
{
    const bool moving = Efektas->currentIndex() > 0;
    Loop->setVisible(moving);
    Greitis->setVisible(moving);
    GreitisLabel->setVisible(moving);
    EffectPanel->setVisible(!moving);
    ShowTimePanel->setVisible(Tipas->currentIndex() == FieldType::ftChat || !moving);
    UpdateTimeLabel();
}

// Refills the parameter list through the shared helper, then refreshes the total time, since the
// chosen parameter enters it.
void TFieldSetup::fillParameters(QComboBox* effect, QLabel* label, QComboBox* parameter, bool first)
{
    fielddialogs::ShowEffectParameters(effect, label, parameter, first);
    UpdateTimeLabel();
}

void TFieldSetup::InEfecktChange()
{
    // The first flag is true only for a "Cut" in-effect; for the out-effect it is true for "Off"
    // or "Cut".
    fillParameters(InEfeckt, InSpeedLabel, InSpeed, InEfeckt->currentText() == QStringLiteral("Cut"));
}

void TFieldSetup::OutEfecktChange()
{
    const QString name = OutEfeckt->currentText();
    fillParameters(OutEfeckt, OutSpeedLabel, OutSpeed, name == QStringLiteral("Off") || name == QStringLiteral("Cut"));
}

// Returns while loading or before the label exists; otherwise builds a full Values() snapshot for
// each refresh.
void TFieldSetup::UpdateTimeLabel()
{
    if (loading_ || !TimeLabel)
        return;
    TimeLabel->setText(Values().TotalTimeText());
}

// Replaces the shown text and picture value with the previewed record's, but only for the parts
// that are visible; when PreviewValue declines, the controls are left as they were.
void TFieldSetup::dBaseRecordChange()
{
    if (loading_)
        return;
    const FieldSetupValues values = Values();
    // The preview starts from the full text_, not from the box, so a multi-line text is seen
    // whole.
    QString text = text_;
    QString picture = PictureValue->text();
    if (!values.PreviewValue(text, picture))
        return;
    // showText makes the previewed text the new text_, so a later Values() returns it.
    if (values.TextVisible)
        showText(text);
    if (values.PictureVisible)
        PictureValue->setText(picture);
}

// Shows the style's font as "name,size", for example "Arial,14".
void TFieldSetup::FontApply()
{
    const TFont& font = values_.Style->Font();
    FontLabel->setText(QStringLiteral("%1,%2").arg(font.Name()).arg(font.Size()));
}

// While the font dialog is open, its apply callback refreshes the label live; the callback is
// removed afterwards so the style holds no reference to this dialog.
void TFieldSetup::btFontClick()
{
    values_.Style->OnApply = [this](void*) { FontApply(); };
    values_.Style->Execute(this);
    values_.Style->OnApply = {};
    FontApply();
}

// Draws each swatch as a 24 x 16 top-to-bottom gradient from the pair's two colours, with alpha
// dropped, inside a one-pixel black frame.
void TFieldSetup::paintSwatches()
{
    const auto paint = [](QToolButton* button, const TColor32& top, const TColor32& bottom) {
        QPixmap pixmap(24, 16);
        QPainter painter(&pixmap);
        QLinearGradient gradient(0, 0, 0, 16);
        gradient.setColorAt(0, QColor(top.Red(), top.Green(), top.Blue()));
        gradient.setColorAt(1, QColor(bottom.Red(), bottom.Green(), bottom.Blue()));
        painter.fillRect(pixmap.rect(), gradient);
        painter.setPen(Qt::black);
        // Shrinking by one pixel keeps the frame's right and bottom edges inside the pixmap.
        painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
        painter.end();
        button->setIcon(QIcon(pixmap));
    };
    TNewFontDialog& s = *values_.Style;
    paint(ForegroundColor, s.ColorForegroundT(), s.ColorForegroundB());
    paint(BorderColor, s.ColorBorder(), s.ColorBorderB());
    paint(ShadowColor, s.ColorShadow(), s.ColorShadowB());
}

// Tags 1 to 3 open the colour form on the foreground, border or shadow pair of the live style; any
// other tag returns without repainting.
void TFieldSetup::ColorClick(int tag)
{
    TNewFontDialog& s = *values_.Style;
    switch (tag) {
    case 1: ShowColorForm(s.ColorForegroundT(), s.ColorForegroundB(), false, QStringLiteral("Set Foreground Color"), this); break;
    case 2: ShowColorForm(s.ColorBorder(), s.ColorBorderB(), false, QStringLiteral("Set Border Color"), this); break;
    case 3: ShowColorForm(s.ColorShadow(), s.ColorShadowB(), false, QStringLiteral("Set Shadow Color"), this); break;
    default: return;
    }
    paintSwatches();
}

// Auto kerning and word wrap never both end up checked from clicks: checking one unchecks the
// other, while both may be off.
void TFieldSetup::cbAutoKerningClick()
{
    if (cbAutoKerning->isChecked()) {
        const QSignalBlocker block(WordWrap);
        WordWrap->setChecked(false);
    }
}

void TFieldSetup::WordWrapClick()
{
    if (WordWrap->isChecked()) {
        const QSignalBlocker block(cbAutoKerning);
        cbAutoKerning->setChecked(false);
    }
}

void TFieldSetup::alignmentToggled(QAbstractButton* button, bool checked)
{
    // Each row may have all its buttons up ("none"), so the group is kept exclusive by hand.
    if (!checked)
        return;
    // The row is chosen from the button that fired; for example, checking Center unchecks Left and
    // Right and leaves the vertical row alone.
    const bool horizontal = button == LeftAlignment || button == CenterAlignment || button == RightAlignment;
    const std::array<QToolButton*, 3> row = horizontal ? std::array<QToolButton*, 3> {LeftAlignment, CenterAlignment, RightAlignment}
                                                       : std::array<QToolButton*, 3> {VTop, VCenter, VBottom};
    for (QToolButton* other : row)
        if (other != button) {
            const QSignalBlocker block(other);
            other->setChecked(false);
        }
}

// Re-reads the source to rebuild the name list, shows any text it supplies, sizes the record box,
// and then refreshes the preview and the total time.
void TFieldSetup::SourceChange()
{
    // The file is read as the field reads it: the font's code page for text without a mark.
    const FieldSourceNames names
        = ReadFieldSourceNames(Source->text(), cbFieldName->currentText(), TextFileCodePage(values_.Style->Font()));
    // The typed name is saved before clear(), which would otherwise drop it.
    const QString typed = cbFieldName->currentText();
    {
        // Blocked so that clearing and refilling do not fire the name handler's record preview
        // part-way; dBaseRecordChange runs once at the end instead.
        const QSignalBlocker block(cbFieldName);
        cbFieldName->clear();
        cbFieldName->addItems(names.Names);
        // A name found in the new list is selected; otherwise it stays as free edit text.
        const int again = cbFieldName->findText(typed);
        if (again >= 0)
            cbFieldName->setCurrentIndex(again);
        else
            cbFieldName->setEditText(typed);
    }
    if (names.HasText)
        showText(names.Text);
    RecordPanel->setVisible(names.RecordPanel);
    // The text and value boxes give way to the record box when it shows.
    const int width = names.RecordPanel ? 234 : 323;
    edText->setMinimumWidth(width);
    PictureValue->setMinimumWidth(width);
    dBaseRecordChange();
    UpdateTimeLabel();
}

// An empty or blank source hides the preview; otherwise the picture is loaded, with its aspect
// handling set by cb16x9, and shown scaled in Image32.
void TFieldSetup::Source2Change()
{
    const QString name = Source2->text().trimmed();
    if (name.isEmpty()) {
        Image32->hide();
        return;
    }
    const TBitmap32 picture = LoadImageToBitmap32(name, !cb16x9->isChecked());
    // copy() gives the pixmap its own pixels, so it does not rest on the local bitmap's buffer.
    Image32->setPixmap(QPixmap::fromImage(picture.AsQImage().copy()));
    Image32->show();
}

// The file dialog starts from the current picture path or the remembered folder; cancelling
// changes nothing, and setText reloads the preview through Source2Change.
void TFieldSetup::BitBtn1Click()
{
    const QString dialog = QString::fromLatin1(FieldPictureDialog);
    const QString file = QFileDialog::getOpenFileName(this, QString(),
        DialogStartPath(Source2->text(), ombrix::dialogStartFolder(dialog)), FieldPictureFileFilter());
    if (file.isEmpty())
        return;
    ombrix::rememberDialogFolder(dialog, file);
    Source2->setText(file);
}

// Chat sources are folders and text, numeric and dBase search sources are files; any other type
// ignores the button.
void TFieldSetup::BitBtn2Click()
{
    const int type = Tipas->currentIndex();
    if (type == FieldType::ftChat) {
        const QFileInfo current(ombrix::localPathFromStored(Source->text().trimmed()));
        const QString dialog = QString::fromLatin1(FieldSourceDialog);
        // The folder dialog starts at the current source only when that is an existing folder;
        // otherwise it starts at the remembered one.
        const QString start = current.isDir() ? current.absoluteFilePath() : ombrix::dialogStartFolder(dialog);
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), start);
        if (folder.isEmpty())
            return;
        ombrix::rememberDialogFolder(dialog, folder);
        Source->setText(folder);
        return;
    }
    if (type != FieldType::ftText && type != FieldType::ftNumeric && type != FieldType::ftSearchDBase)
        return;
    const QString source = Source->text();
    // For example, "a.xlsx#$Sheet1!B2" gives the file part "a.xlsx", and choosing "b.xlsx" stores
    // "b.xlsx#$Sheet1!B2"; a source with no marker is replaced whole.
    const int marker = source.indexOf(QStringLiteral("#$"));
    const QString filePart = marker >= 0 ? source.left(marker) : source;
    const QString dialog = QString::fromLatin1(FieldSourceDialog);
    const QString file = QFileDialog::getOpenFileName(this, QString(),
        DialogStartPath(filePart, ombrix::dialogStartFolder(dialog)), FieldSourceFileFilter());
    if (file.isEmpty())
        return;
    ombrix::rememberDialogFolder(dialog, file);
    // The sheet, cell or element path after "#$" stays with the new file.
    Source->setText(marker >= 0 ? file + source.mid(marker) : file);
}

// Picks the chat separation image through the picture dialog's remembered folder; the choice is
// kept only in separationImage_, and cancelling leaves the old one.
void TFieldSetup::DelimiterClick()
{
    const QString dialog = QString::fromLatin1(FieldPictureDialog);
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Seperation Image"),
        DialogStartPath(separationImage_, ombrix::dialogStartFolder(dialog)), FieldPictureFileFilter());
    if (file.isEmpty())
        return;
    ombrix::rememberDialogFolder(dialog, file);
    separationImage_ = file;
}
