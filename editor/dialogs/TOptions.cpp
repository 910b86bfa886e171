/*
 * Edits a video object's playback options. The constructor reads them through
 * VideoOptions::FromObject into spin boxes and check boxes, and Values gathers every control back
 * into a VideoOptions after OK. The stored file name is converted to Unicode once. That name
 * decides whether the preview-frame box is shown and where the file dialog of "Preview Frame"
 * opens. A picked file becomes a frame number through VideoOptions::PreviewFrame.
 */
#include "editor/dialogs/TOptions.h"

#include "editor/dialogs/DialogLook.h"
#include "medialib/media/FrameSequence.h"
#include "page/model/TGrafika.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox* spin(QWidget* parent, int minimum, int maximum, int value)
{
    auto* box = new QSpinBox(parent);
    // The range is set before the value because QSpinBox clamps on setValue. A stored value
    // outside the range arrives at the nearest bound; for example, a start time above StartTimeMax
    // shows as StartTimeMax.
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

TOptions::TOptions(const TGrafika& object, QWidget* parent)
    : QDialog(parent)
    , fileName_(ombrix::storedToUnicode(object.FileName))
{
    using editor::VideoOptions;
    setWindowTitle(QStringLiteral("Video Options"));
    editor::UseDialogColour(this);
    const VideoOptions v = VideoOptions::FromObject(object);
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    X = spin(this, -VideoOptions::PositionLimit, VideoOptions::PositionLimit, v.X);
    Y = spin(this, -VideoOptions::PositionLimit, VideoOptions::PositionLimit, v.Y);
    udStartTime = spin(this, 0, VideoOptions::StartTimeMax, v.StartTime);
    form->addRow(QStringLiteral("Left"), X);
    form->addRow(QStringLiteral("Top"), Y);
    form->addRow(QStringLiteral("Start Time"), udStartTime);
    main->addLayout(form);
    Loop = new QCheckBox(QStringLiteral("Loop"), this);
    LoopToEnd = new QCheckBox(QStringLiteral("Last Frame On Air"), this);
    cbStayOnTop = new QCheckBox(QStringLiteral("Stay On Top"), this);
    cbOpaque = new QCheckBox(QStringLiteral("Opaque"), this);
    Revers = new QCheckBox(QStringLiteral("Revers"), this);
    WaitCheckBox = new QCheckBox(QStringLiteral("Wait Crawl Text End"), this);
    Loop->setChecked(v.Loop);
    LoopToEnd->setChecked(v.LoopToEnd);
    cbStayOnTop->setChecked(v.StayOnTop);
    cbOpaque->setChecked(v.Opaque);
    Revers->setChecked(v.Revers);
    // WaitCheckBox is laid out with the others but checked further down, next to the panel it
    // controls.
    for (QCheckBox* box : {Loop, LoopToEnd, cbStayOnTop, cbOpaque, Revers, WaitCheckBox})
        main->addWidget(box);
    LastFramePanel = new QWidget(this);
    auto* last = new QFormLayout(LastFramePanel);
    last->setContentsMargins(0, 0, 0, 0);
    LastFrame = spin(LastFramePanel, 0, VideoOptions::FrameMax, v.LastFrame);
    last->addRow(QStringLiteral("Last Frame Show Time"), LastFrame);
    main->addWidget(LastFramePanel);
    // The box is checked before the connection exists, so toggled does not reach the lambda here.
    // The next line sets the panel's first visibility by hand instead.
    WaitCheckBox->setChecked(v.WaitCrawlTextEnd);
    LastFramePanel->setVisible(!v.WaitCrawlTextEnd);
    // Waiting for the crawl text end hides the last-frame show time. With LastFramePanel as the
    // context object, the connection ends when the panel is destroyed.
    connect(WaitCheckBox, &QCheckBox::toggled, LastFramePanel, [this](bool on) { LastFramePanel->setVisible(!on); });

    auto* title = new QGroupBox(QStringLiteral("Title"), this);
    auto* titleForm = new QFormLayout(title);
    UpDown1 = spin(title, 0, VideoOptions::TitleMax, v.TitleFrom);
    UpDown2 = spin(title, 0, VideoOptions::TitleMax, v.MixingTime);
    titleForm->addRow(QStringLiteral("From"), UpDown1);
    titleForm->addRow(QStringLiteral("Mixing Time"), UpDown2);
    main->addWidget(title);

    PreviewFrame = new QGroupBox(QStringLiteral("Preview Frame"), this);
    auto* preview = new QHBoxLayout(PreviewFrame);
    udShowFrame = spin(PreviewFrame, 0, VideoOptions::FrameMax, v.ShowFrame);
    preview->addWidget(udShowFrame);
    main->addWidget(PreviewFrame);
    const QString lower = fileName_.toLower();
    // The test runs on the lower-cased name, so ".AVI" counts too. For any other file the preview
    // box is hidden while the "Preview Frame" button stays.
    PreviewFrame->setVisible(lower.endsWith(QStringLiteral(".avi")) || lower.endsWith(QStringLiteral(".mov")));
    btPreviewFrame = new QPushButton(QStringLiteral("Preview Frame"), this);
    main->addWidget(btPreviewFrame);
    connect(btPreviewFrame, &QPushButton::clicked, this, &TOptions::btPreviewFrameClick);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

editor::VideoOptions TOptions::Values() const
{
    // LastFrame is read even while its panel is hidden, so the value it held before hiding is
    // kept.
    editor::VideoOptions v;
    v.X = X->value();
    v.Y = Y->value();
    v.StartTime = udStartTime->value();
    v.Loop = Loop->isChecked();
    v.LoopToEnd = LoopToEnd->isChecked();
    v.StayOnTop = cbStayOnTop->isChecked();
    v.Opaque = cbOpaque->isChecked();
    v.Revers = Revers->isChecked();
    v.WaitCrawlTextEnd = WaitCheckBox->isChecked();
    v.LastFrame = LastFrame->value();
    v.TitleFrom = UpDown1->value();
    v.MixingTime = UpDown2->value();
    v.ShowFrame = udShowFrame->value();
    return v;
}

void TOptions::PickPreviewFrame(const QString& picked)
{
    // The result goes through setValue, so a number past FrameMax is clamped to FrameMax.
    udShowFrame->setValue(editor::VideoOptions::PreviewFrame(picked, fileName_));
}

void TOptions::btPreviewFrameClick()
{
    // A sequence starts at the file of its current preview frame.
    const ombrix::FrameSequenceName sequence = ombrix::SplitFrameSequenceName(ombrix::localPathFromStored(fileName_));
    const QString lower = fileName_.toLower();
    QString start = ombrix::localPathFromStored(fileName_);
    if (lower.endsWith(QStringLiteral(".tga")) || lower.endsWith(QStringLiteral(".png")))
        start = ombrix::FrameFileName(sequence, udShowFrame->value());
    const QString picked = QFileDialog::getOpenFileName(this, QStringLiteral("Select Preview Frame"), start,
        QStringLiteral("All Files (*.tga *.png);;TrueVision Sequencer (*.tga);;Portable Network Graphic image (*.png)"));
    // Cancel returns an empty string and leaves the preview frame unchanged.
    if (!picked.isEmpty())
        PickPreviewFrame(picked);
}
