/*
 * A style tile widget. It owns one TNewFontDialog and paints it through OnPaintStyle, which by
 * default draws the rendered sample, or as a blank tile. It emits clicked on a left-button release
 * inside the tile. It loads and saves its style as .sti files, using file dialogs and warning
 * messages. StyleName records the file last saved or loaded and decides where the dialogs open.
 */
#include "editor/styles/TPaintStyle.h"

#include "editor/styles/StyleFile.h"
#include "editor/styles/StyleSample.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/settings/DialogFolders.h"
#include "medialib/text/TNewFontDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QString Filter = QStringLiteral("Style File (*.sti)");

} // namespace

TPaintStyle::TPaintStyle(QWidget* parent)
    : QWidget(parent)
    , style_(std::make_unique<TNewFontDialog>())
{
    // A new tile starts as bold Arial with a border, drawn at the tile's fixed 42 by 42 pixels.
    style_->Font().SetName(QStringLiteral("Arial"));
    style_->Font().SetStyle(fsBold);
    style_->SetAttributes(TAtributas::Border);
    OnPaintStyle = [](TPaintStyle* Tile, QPainter& Painter) { Tile->PaintSample(Painter); };
    setFixedSize(42, 42);
}

TPaintStyle::~TPaintStyle() = default;

void TPaintStyle::SetEmpty(bool Value)
{
    empty_ = Value;
    if (Value)
        StyleName.clear();
    // The tooltip shows the size and the face, for example "12 Arial" for size 12 in Arial; an
    // empty tile has no tooltip.
    setToolTip(Value ? QString() : QString::number(style_->Font().Size()) + QLatin1Char(' ') + style_->Font().Name());
}

void TPaintStyle::PaintSample(QPainter& Painter)
{
    Painter.drawImage(0, 0, styles::RenderStyleSample(*style_, size(), Pattern ? *Pattern : QImage(), AutoSize));
}

void TPaintStyle::paintEvent(QPaintEvent*)
{
    // Ignores a paint event that arrives while one is still in progress, for example one triggered
    // from inside OnPaintStyle.
    if (painting_)
        return;
    painting_ = true;
    QPainter painter(this);
    // Without a pattern the tile stays blank, even when it holds a style.
    if (empty_ || !Pattern || !OnPaintStyle)
        styles::PaintBlankTile(painter, size());
    else
        OnPaintStyle(this, painter);
    painting_ = false;
}

void TPaintStyle::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the tile counts, so releasing after dragging off the tile sends no
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(this);
}

bool TPaintStyle::SaveStyle(const QString& FileName, QString* Error)
{
    if (!styles::SaveStyleFile(*style_, FileName, Error))
        return false;
    // StyleName changes only after a successful save.
    StyleName = FileName;
    return true;
}

bool TPaintStyle::LoadStyle(const QString& FileName, QString* Error)
{
    // Read into a copy: a file that cannot be read leaves the tile as it was.
    TNewFontDialog loaded;
    // Copying the current style first means that keys absent from the file keep the tile's values.
    loaded.AssignStyle(style_.get());
    if (!styles::LoadStyleFile(loaded, FileName, Error))
        return false;
    style_->AssignStyle(&loaded);
    SetEmpty(false);
    StyleName = FileName;
    update();
    return true;
}

QString TPaintStyle::DialogStartPath(bool ForSave) const
{
    // An existing file opens the dialog at itself. With no name, the dialog opens at the
    // remembered folder. For a name whose file is gone, saving starts from the name itself and
    // opening starts from its folder.
    const QFileInfo file(StyleName);
    if (!StyleName.isEmpty() && file.isFile())
        return file.absoluteFilePath();
    if (StyleName.isEmpty())
        return ombrix::dialogStartFolder(QString::fromLatin1(StyleDialog));
    return ForSave ? StyleName : file.absolutePath();
}

void TPaintStyle::SaveStyleAs()
{
    QString name = QFileDialog::getSaveFileName(window(), QString(), DialogStartPath(true), Filter);
    if (name.isEmpty())
        return;
    ombrix::rememberDialogFolder(QString::fromLatin1(StyleDialog), name);
    // The extension is added after the folder has been remembered. A name that already has any
    // other suffix is kept as typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".sti");
    QString error;
    // A failure is reported in a warning box that shows the file name and the error text.
    if (!SaveStyle(name, &error))
        ShowMessageForm(QStringLiteral("Cannot save %1: %2").arg(name, error), mbOk, QStringLiteral("Warning"),
            Qt::AlignHCenter, -1, -1, window());
}

void TPaintStyle::LoadStyleFrom()
{
    const QString name = QFileDialog::getOpenFileName(window(), QString(), DialogStartPath(false), Filter);
    if (name.isEmpty())
        return;
    ombrix::rememberDialogFolder(QString::fromLatin1(StyleDialog), name);
    QString error;
    if (!LoadStyle(name, &error))
        ShowMessageForm(QStringLiteral("Cannot load %1: %2").arg(name, error), mbOk, QStringLiteral("Warning"),
            Qt::AlignHCenter, -1, -1, window());
}
