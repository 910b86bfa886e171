/*
 * Edits an object's rectangle as four spin boxes and, on request, fills width and height from the
 * size of the object's file. The constructor seeds the boxes from the given rectangle through
 * SizePosition::FromRect, and Values reads them back after OK. Checking "Picture Size" locks width
 * and height and copies in FileSize of the stored name. FileSize probes clips through TAviSource
 * and every other file through the picture decoder.
 */
#include "editor/dialogs/TForm2.h"

#include "editor/dialogs/DialogLook.h"
#include "medialib/media/TAviSource.h"
#include "medialib/pictures/PictureCodecs.h"
#include "medialib/pictures/PictureLoader.h"
#include "platform/system/WindowsPath.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

TForm2::TForm2(bool showPictureSize, const QString& fileName, const QRect& rect, bool narrow, QWidget* parent)
    : QDialog(parent)
    , fileName_(fileName)
    , narrow_(narrow)
{
    setWindowTitle(QStringLiteral("Size & Position"));
    editor::UseDialogColour(this);
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    nTop = new QSpinBox(this);
    nLeft = new QSpinBox(this);
    nWidth = new QSpinBox(this);
    nHeight = new QSpinBox(this);
    // The range is set before the values below, so QSpinBox clamps each starting value into plus
    // or minus Limit.
    for (QSpinBox* box : {nTop, nLeft, nWidth, nHeight})
        box->setRange(-editor::SizePosition::Limit, editor::SizePosition::Limit);
    const editor::SizePosition start = editor::SizePosition::FromRect(rect);
    nTop->setValue(start.Top);
    nLeft->setValue(start.Left);
    nWidth->setValue(start.Width);
    nHeight->setValue(start.Height);
    form->addRow(QStringLiteral("Top"), nTop);
    form->addRow(QStringLiteral("Left"), nLeft);
    form->addRow(QStringLiteral("Width"), nWidth);
    form->addRow(QStringLiteral("Height"), nHeight);
    main->addLayout(form);
    CheckBox1 = new QCheckBox(QStringLiteral("Picture Size"), this);
    // When showPictureSize is false the box is hidden but still created, so the toggled connection
    // and pictureSizeClick always have a box to work with.
    CheckBox1->setVisible(showPictureSize);
    main->addWidget(CheckBox1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm2::pictureSizeClick);
}

editor::SizePosition TForm2::Values() const
{
    return {nLeft->value(), nTop->value(), nWidth->value(), nHeight->value()};
}

QSize TForm2::FileSize(const QString& fileName, bool narrow)
{
    // A missing file has no size: the loaders would answer with their failure picture's.
    const QString local = ombrix::localPathFromStored(fileName);
    if (!QFileInfo(local).isFile())
        return QSize();
    if (local.endsWith(QStringLiteral(".avi"), Qt::CaseInsensitive)
        || local.endsWith(QStringLiteral(".mov"), Qt::CaseInsensitive)) {
        // A clip that cannot be opened gives a null source and so an empty size.
        const auto clip = TAviSource::CreateForFormat(narrow, local);
        return clip ? QSize(clip->Width(), clip->Height()) : QSize();
    }
    // The given file is the first frame of its sequence, so its own size is the sequence's.
    const ombrix::DecodedPicture picture = ombrix::decodePictureFile(local);
    if (!picture.ok)
        return QSize();
    const int width = picture.bitmap.Width();
    // In narrow mode only the width goes through narrowWidth; the height stays as decoded.
    return QSize(narrow ? ombrix::narrowWidth(width) : width, picture.bitmap.Height());
}

void TForm2::pictureSizeClick(bool checked)
{
    // Width and height stay disabled for as long as the box is checked, so the file's size cannot
    // be edited away. Unchecking only re-enables them and keeps the copied numbers.
    nWidth->setEnabled(!checked);
    nHeight->setEnabled(!checked);
    if (!checked)
        return;
    const QSize size = FileSize(fileName_, narrow_);
    // An unreadable file gives QSize(), whose sides are not positive. The boxes then keep their
    // previous values while staying locked.
    if (size.width() > 0 && size.height() > 0) {
        nWidth->setValue(size.width());
        nHeight->setValue(size.height());
    }
}
