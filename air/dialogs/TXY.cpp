// The position and clip options dialog.
#include "air/dialogs/TXY.h"

#include "air/panels/TTitlePanel.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/TAviSource.h"
#include "medialib/media/TTGASource.h"
#include "platform/system/WindowsPath.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Position ranges run from minus to plus the output size. The clip options sit in ClipBox so that
// Setup can show or hide all of them at once.
TXY::TXY(QWidget* parent, int Width, int Height)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(this);
    auto* position = new QFormLayout;
    X = new QSpinBox(this);
    Y = new QSpinBox(this);
    X->setRange(-std::abs(Width), std::abs(Width));
    Y->setRange(-std::abs(Height), std::abs(Height));
    position->addRow(QStringLiteral("X"), X);
    position->addRow(QStringLiteral("Y"), Y);
    layout->addLayout(position);

    ClipBox = new QWidget(this);
    auto* clip = new QFormLayout(ClipBox);
    Loop = new QCheckBox(QStringLiteral("Loop"), ClipBox);
    cbLastFrame = new QCheckBox(QStringLiteral("Last Frame On Air"), ClipBox);
    cbStayOnTop = new QCheckBox(QStringLiteral("Stay On Top"), ClipBox);
    cbOpaque = new QCheckBox(QStringLiteral("Opaque"), ClipBox);
    Revers = new QCheckBox(QStringLiteral("Revers"), ClipBox);
    cbPaused = new QCheckBox(QStringLiteral("Show First Frame"), ClipBox);
    LastFrame = new QSpinBox(ClipBox);
    LastFrame->setRange(0, 30000);
    udShowFrame = new QSpinBox(ClipBox);
    udShowFrame->setRange(0, 32000);
    // This value stands only until Setup loads the panel's ShowFrame.
    udShowFrame->setValue(12);
    Button1 = new QPushButton(QStringLiteral("Set Default"), ClipBox);
    PreviewFrame = new QLabel(ClipBox);
    PreviewFrame->setFixedSize(160, 90);
    PreviewFrame->hide();
    btPreviewFrame = new QPushButton(QStringLiteral("Preview Frame"), ClipBox);
    for (QCheckBox* box : {Loop, cbLastFrame, cbStayOnTop, cbOpaque, Revers, cbPaused})
        clip->addRow(box);
    clip->addRow(QStringLiteral("Last Frame show time (frame)"), LastFrame);
    clip->addRow(QStringLiteral("Preview frame"), udShowFrame);
    clip->addRow(PreviewFrame);
    clip->addRow(btPreviewFrame);
    clip->addRow(Button1);
    layout->addWidget(ClipBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, &TXY::Button1Click);
    // The file picker opens at previewFile_, and a chosen file's trailing digits become the
    // preview frame.
    connect(btPreviewFrame, &QPushButton::clicked, this, [this] {
        const QFileInfo current(previewFile_);
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Select Preview Frame"),
            current.absoluteFilePath(),
            QStringLiteral("All files (*.tga *.png);;TrueVision Sequencer (*.tga);;Portable Network Graphic image(*.png)"));
        if (!chosen.isEmpty())
            PreviewFrameChosen(chosen);
    });
}

QString TXY::CaptionFor(const QString& FileName, bool Sequence)
{
    // Example: "clip_0012.tga" as a sequence gives the base "clip_0012"; chopping 4 digits gives
    // "Options - clip_".
    QString base = QFileInfo(ombrix::localPathFromStored(FileName)).completeBaseName();
    if (Sequence)
        base.chop(SequenceDigits(FileName));
    return QStringLiteral("Options - ") + base;
}

int TXY::SequenceDigits(const QString& FileName)
{
    const QString base = QFileInfo(ombrix::localPathFromStored(FileName)).completeBaseName();
    int digits = 0;
    // At most 8 trailing digits are counted: "take123456789" gives 8, and a base made only of
    // digits, such as "0042", gives 4.
    while (digits < 8 && digits < base.size() && base[base.size() - 1 - digits].isDigit())
        ++digits;
    return digits;
}

int TXY::FrameFromFileName(const QString& FileName, int Digits)
{
    if (Digits <= 0)
        return 0;
    const QString base = QFileInfo(ombrix::localPathFromStored(FileName)).completeBaseName();
    bool ok = false;
    // Example: "clip_0012.tga" with Digits 4 gives 12. A part that is not a number, or is
    // negative, gives 0.
    const int frame = base.right(Digits).toInt(&ok);
    return ok && frame >= 0 ? frame : 0;
}

void TXY::Setup(TTitlePanel* Panel, bool ClipOptions)
{
    if (!Panel)
        return;
    const TPanelSettings& s = Panel->Settings();
    X->setValue(s.X());
    Y->setValue(s.Y());
    Loop->setChecked(s.Loop());
    cbLastFrame->setChecked(s.LoopToEnd());
    // Stay On Top and Opaque show the inverse of LayerFlag and Mixing; Apply inverts them back.
    cbStayOnTop->setChecked(!s.LayerFlag());
    Revers->setChecked(s.Revers());
    cbPaused->setChecked(s.Paused());
    LastFrame->setValue(s.LastFrameTime());
    cbOpaque->setChecked(!s.Mixing());
    udShowFrame->setValue(s.ShowFrame());
    ClipBox->setVisible(ClipOptions);
    // The suffix, in any case, decides: an AVI gets a preview image, and anything else is treated
    // as a sequence whose preview file is picked with the button.
    const bool avi = QFileInfo(s.FileName()).suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
    btPreviewFrame->setVisible(ClipOptions && !avi);
    PreviewFrame->setVisible(ClipOptions && avi);
    if (ClipOptions) {
        setWindowTitle(CaptionFor(s.FileName(), !avi));
        // A first guess from the file name; showPreview may replace it with the source's own digit
        // count.
        digits_ = avi ? 0 : SequenceDigits(s.FileName());
        previewFile_ = ombrix::localPathFromStored(s.FileName());
        showPreview(s.FileName(), avi, s.AspectRatio16x9(), s.ShowFrame());
    }
}

void TXY::showPreview(const QString& FileName, bool Avi, bool Wide16x9, int Frame)
{
    // The frame the clip or sequence shows as its still, as its source settles on it.
    const QString local = ombrix::localPathFromStored(FileName);
    if (Avi) {
        auto source = TAviSource::CreateForFrame(Frame, Wide16x9, local);
        if (!source || !source->OneFrameReady())
            return;
        // The clip's duration times its frame rate, rounded, caps the preview frame spin box at no
        // more than 32000; a zero duration leaves the cap as it is.
        const int frames = int(std::lround(source->GetDuration() * TAviSource::FramesPerSecond));
        if (frames > 0)
            udShowFrame->setMaximum(std::clamp(frames, 1, 32000));
        // Shows the frame the source settled on, which may differ from the stored ShowFrame.
        udShowFrame->setValue(source->OneFrameIndex());
        // The copy keeps the image after the source, and the bitmap it owns, go away at return.
        const QImage frame = source->Bitmap().AsQImage().copy();
        if (!frame.isNull())
            PreviewFrame->setPixmap(QPixmap::fromImage(frame.scaled(160, 90, Qt::KeepAspectRatio)));
        return;
    }
    auto source = TTGASource::CreateForFrame(Frame, Wide16x9, local);
    if (!source)
        return;
    // A sequence shows no image here; its preview frame's file becomes where the picker starts.
    udShowFrame->setValue(source->PreviewIndex());
    if (source->Digits() > 0)
        digits_ = source->Digits();
    const QString file = source->FrameFileName(source->PreviewIndex());
    if (!file.isEmpty())
        previewFile_ = file;
}

void TXY::PreviewFrameChosen(const QString& FileName)
{
    // With digits_ 0 (an AVI, or a name without trailing digits) the frame becomes 0.
    udShowFrame->setValue(FrameFromFileName(FileName, digits_));
}

void TXY::Apply(TTitlePanel* Panel) const
{
    if (!Panel)
        return;
    TPanelSettings& s = Panel->Settings();
    s.SetX(X->value());
    s.SetY(Y->value());
    s.SetLoop(Loop->isChecked());
    s.SetShowFrame(udShowFrame->value());
    s.SetLoopToEnd(cbLastFrame->isChecked());
    s.SetLayerFlag(!cbStayOnTop->isChecked());
    s.SetRevers(Revers->isChecked());
    s.SetPaused(cbPaused->isChecked());
    s.SetLastFrameTime(LastFrame->value());
    s.SetMixing(!cbOpaque->isChecked());
}

// Writes only the defaults and leaves every panel unchanged; the preview frame is not among the
// values written.
void TXY::Button1Click() const
{
    // A scratch panel's settings with the dialog's values and the panel defaults elsewhere.
    TPanelSettings defaults(QString(), QString(), false, IsOutputSD16x9());
    defaults.SetX(X->value());
    defaults.SetY(Y->value());
    defaults.SetLoop(Loop->isChecked());
    defaults.SetLoopToEnd(cbLastFrame->isChecked());
    defaults.SetLayerFlag(!cbStayOnTop->isChecked());
    defaults.SetRevers(Revers->isChecked());
    defaults.SetLastFrameTime(LastFrame->value());
    defaults.SetMixing(!cbOpaque->isChecked());
    defaults.SetPaused(cbPaused->isChecked());
    defaults.WriteDefaults();
}

bool TXY::ShowPositionDialog(TTitlePanel* Panel, bool ClipOptions, QWidget* parent)
{
    if (!Panel)
        return false;
    TXY dialog(parent, OutputWidth(), OutputHeight());
    dialog.Setup(Panel, ClipOptions);
    // Cancel leaves the panel untouched, because the dialog's values are applied only on OK.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.Apply(Panel);
    return true;
}
