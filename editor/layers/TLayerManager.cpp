/*
 * Builds the Objects window: a scrolling column of row widgets above a toolbar, with the list's
 * state and decisions held in the Model member. Toolbar buttons, the Delete key and row clicks all
 * call into the model. The model calls ShowRows back through OnRowsChanged, which matches row
 * widgets to the model's rows by object serial and enables the buttons from the model's button
 * states. Thumbnails come from the object's own repaint, drawn over a checkerboard. TLayerForm
 * hosts one manager for a page file and writes its placement to the registry when destroyed, if
 * placements are kept.
 */
#include "editor/layers/TLayerManager.h"

#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "medialib/forms/TMessageForm.h"
#include "platform/system/Registry.h"
#include "platform/system/WindowPlaces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QAction>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPainter>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The toolbar's and the eye's pictures, drawn here at 16 x 16.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw)
{
    // The transparent fill comes first, so anything the painter does not touch stays see-through
    // in the icon.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return QIcon(pixmap);
}

QIcon arrowIcon(bool up)
{
    return drawnIcon([up](QPainter& p) {
        p.setBrush(QColor(30, 30, 30));
        p.setPen(Qt::NoPen);
        // The triangle points up for up and down for down, and both stay inside the 16 x 16
        // pixmap.
        const QPolygonF arrow = up ? QPolygonF({QPointF(8, 2), QPointF(14, 10), QPointF(2, 10)})
                                   : QPolygonF({QPointF(8, 14), QPointF(14, 6), QPointF(2, 6)});
        p.drawPolygon(arrow);
    });
}

QPixmap eyePixmap()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    QPainterPath lid;
    // Two quadratic curves, from the left corner to the right and back, form the lid; the filled
    // circle at the centre is the pupil.
    lid.moveTo(1, 8);
    lid.quadTo(8, 1, 15, 8);
    lid.quadTo(8, 15, 1, 8);
    p.drawPath(lid);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
    return pixmap;
}

} // namespace

// Rows report clicks by area: each click on the eye toggles, a click elsewhere selects and a
// double click there opens the options. A row stays for as long as its object has one: the
// list's changes only recolour it, switch its eye or move it, and its thumbnail is drawn again
// only when the object was refreshed.
class TLayerManager::RowWidget : public QFrame {
public:
    // Parented to the manager's Box, so the row shows in the scrolling column and is deleted with
    // it.
    explicit RowWidget(TLayerManager* manager)
        : QFrame(manager->Box), manager_(manager)
    {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        // The fixed height keeps every row in the column the same size, whatever its caption.
        setFixedHeight(TLayerManager::RowHeight);
        setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 1, 4, 1);
        thumbnail_ = new QLabel(this);
        thumbnail_->setFixedSize(40, 40);
        thumbnail_->setAlignment(Qt::AlignCenter);
        thumbnail_->setToolTip(QStringLiteral("Object thumbnail"));
        eye_ = new QLabel(this);
        eye_->setFixedSize(32, 40);
        eye_->setAlignment(Qt::AlignCenter);
        caption_ = new QLabel(this);
        QFont bold = caption_->font();
        bold.setBold(true);
        caption_->setFont(bold);
        layout->addWidget(thumbnail_);
        layout->addWidget(eye_);
        layout->addWidget(caption_, 1);
    }

    // ShowRows matches this against the model rows' serials to decide whether a widget is kept.
    std::uint64_t Serial() const { return serial_; }

    // Shows the list's row number Row; the thumbnail only when the row is new or its object was
    // refreshed since.
    void Show(int Row, const TLayerManagerModel::Row& Data, bool Selected)
    {
        row_ = Row;
        // A different object or a new revision draws the thumbnail again. drawn_ makes the first
        // call always draw, even when the row's serial equals the initial 0.
        if (!drawn_ || Data.Serial != serial_ || Data.Revision != revision_) {
            serial_ = Data.Serial;
            revision_ = Data.Revision;
            drawn_ = true;
            thumbnail_->setPixmap(QPixmap::fromImage(TLayerManager::Thumbnail(*Data.Grafika)));
        }
        // The optional is empty until the first call, so the palette is always set once; after
        // that, only a change of selection repaints the background.
        if (!selectedShown_ || *selectedShown_ != Selected) {
            selectedShown_ = Selected;
            QPalette colours = palette();
            colours.setColor(QPalette::Window, Selected ? QColor(0x58, 0x57, 0x68) : QColor(192, 192, 192));
            colours.setColor(QPalette::WindowText, Selected ? Qt::white : Qt::black);
            setPalette(colours);
        }
        if (!eyeShown_ || *eyeShown_ != Data.Visible) {
            eyeShown_ = Data.Visible;
            if (Data.Visible)
                eye_->setPixmap(eyePixmap());
            else
                eye_->clear();
        }
        // Each text is compared first, so an unchanged caption or hint is not set again on every
        // model change.
        if (caption_->text() != Data.Caption)
            caption_->setText(Data.Caption);
        if (toolTip() != Data.Hint)
            setToolTip(Data.Hint);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The event position is in this row's coordinates, and eye_ is a direct child, so its
        // geometry uses the same coordinates.
        if (eye_->geometry().contains(event->position().toPoint()))
            manager_->Model.ToggleVisible(row_);
        else
            manager_->Model.SelectRow(row_);
    }
    // The second press of a double click comes only as this event: on the eye it is a second
    // toggle, like any other click there.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (eye_->geometry().contains(event->position().toPoint()))
            manager_->Model.ToggleVisible(row_);
        else
            manager_->Model.Properties();
    }

private:
    TLayerManager* manager_;
    // The list position from the last Show; clicks pass it to the model as the row number.
    int row_ = -1;
    std::uint64_t serial_ = 0;
    std::uint64_t revision_ = 0;
    bool drawn_ = false;
    std::optional<bool> selectedShown_;
    std::optional<bool> eyeShown_;
    QLabel* thumbnail_;
    QLabel* eye_;
    QLabel* caption_;
};

TLayerManager::TLayerManager(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    // Box has no parent here; setWidget below hands it to the scroll area.
    Box = new QWidget;
    rows_ = new QVBoxLayout(Box);
    rows_->setContentsMargins(0, 1, 0, 0);
    rows_->setSpacing(0);
    // The stretch stays after all rows and pushes them to the top of the column.
    rows_->addStretch(1);
    scroll_->setWidget(Box);
    layout->addWidget(scroll_, 1);

    auto* toolbar = new QToolBar(this);
    // Each button starts disabled; updateButtons enables it once the model's states allow.
    const auto button = [&](const QString& hint, const QIcon& icon) {
        auto* b = new QToolButton(toolbar);
        b->setToolTip(hint);
        b->setIcon(icon);
        b->setEnabled(false);
        toolbar->addWidget(b);
        return b;
    };
    btDown = button(QStringLiteral("Down"), arrowIcon(false));
    btUp = button(QStringLiteral("Up"), arrowIcon(true));
    btProperties = button(QStringLiteral("Options"), drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(30, 30, 30), 2));
        p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(8, 8);
            p.rotate(45 * i);
            p.drawLine(QPointF(0, 5), QPointF(0, 7.5));
            p.restore();
        }
    }));
    btDelete = button(QStringLiteral("Delete"), drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(200, 0, 0), 2.5));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
    }));
    layout->addWidget(toolbar);

    ConfirmDelete = [this] {
        // Only a yes answer counts as confirmed; any other result of the message form leaves the
        // object alone.
        return ShowMessageForm(QStringLiteral("Delete selected object?"), mbYesNo, QStringLiteral("Warning")) == mrYes;
    };
    connect(btUp, &QToolButton::clicked, this, [this] { Model.MoveUp(); });
    connect(btDown, &QToolButton::clicked, this, [this] { Model.MoveDown(); });
    connect(btProperties, &QToolButton::clicked, this, [this] { Model.Properties(); });
    connect(btDelete, &QToolButton::clicked, this, [this] { Model.Delete(ConfirmDelete); });
    auto* deleteKey = new QAction(this);
    deleteKey->setShortcut(QKeySequence::Delete);
    // The Delete key acts only while focus is in this widget or one of its children.
    deleteKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QAction::triggered, this, [this] { Model.Delete(ConfirmDelete); });
    addAction(deleteKey);

    // Every change of the model shows again; the selection hooks of the window come after.
    Model.OnRowsChanged = [this] { ShowRows(); };
}

void TLayerManager::ShowRows()
{
    // Matching below is done by Serial, not by pointer, so an object at a reused address is not
    // taken for the old one.
    const auto& rows = Model.Rows();
    // The rows of objects that went are freed later: one of them may be handling the click
    // that removed it.
    std::vector<RowWidget*> kept;
    for (RowWidget* widget : widgets_) {
        const bool listed = std::any_of(rows.begin(), rows.end(),
                                        [widget](const TLayerManagerModel::Row& row) { return row.Serial == widget->Serial(); });
        if (listed) {
            kept.push_back(widget);
            continue;
        }
        rows_->removeWidget(widget);
        // Hidden at once, so the row disappears from view even though its deletion waits for the
        // event loop.
        widget->hide();
        widget->deleteLater();
    }
    std::vector<RowWidget*> shown;
    shown.reserve(rows.size());
    for (int i = 0; i < int(rows.size()); ++i) {
        const auto found = std::find_if(kept.begin(), kept.end(),
                                        [&](RowWidget* widget) { return widget->Serial() == rows[std::size_t(i)].Serial; });
        // A kept widget follows its object to its new position. An unmatched row gets a new
        // widget, whose first Show draws the thumbnail.
        RowWidget* widget = found != kept.end() ? *found : new RowWidget(this);
        widget->Show(i, rows[std::size_t(i)], i == Model.Selected());
        shown.push_back(widget);
    }
    // Only a changed order moves the rows in the box.
    if (shown != widgets_) {
        for (RowWidget* widget : shown)
            rows_->removeWidget(widget);
        // All rows are taken out and then inserted at indexes 0 to n-1, which puts them in model
        // order ahead of the stretch item at the end.
        for (int i = 0; i < int(shown.size()); ++i)
            rows_->insertWidget(i, shown[std::size_t(i)]);
    }
    widgets_ = std::move(shown);
    // Buttons are set from the model's states on every pass, so they follow selection changes as
    // well as row changes.
    updateButtons();
}

void TLayerManager::updateButtons()
{
    const TLayerManagerModel::Buttons& states = Model.ButtonStates();
    btUp->setEnabled(states.Up);
    btDown->setEnabled(states.Down);
    btProperties->setEnabled(states.Properties);
    btDelete->setEnabled(states.Delete);
}

QImage TLayerManager::Thumbnail(TGrafika& Object)
{
    TBitmap32 thumbnail(ThumbnailSize, ThumbnailSize);
    // (x & 4) and (y & 4) flip every 4 pixels, so the test gives 4 x 4 squares in two colours. At
    // (0,0) the test is false == true, giving the second colour; at (4,0) it is false == false,
    // giving the first.
    for (int y = 0; y < ThumbnailSize; ++y)
        for (int x = 0; x < ThumbnailSize; ++x)
            thumbnail.SetPixel(x, y, ((y & 4) != 0) == ((x & 4) == 0) ? 0xFFFFFFFFu : 0xFF808080u);
    if (Object.Kind() == gkClock) {
        // A clock draws itself straight into the thumbnail rather than through its bitmap.
        Object.DrawClockTo(thumbnail);
    } else {
        // A thumbnail is no take: the editor names a missing picture itself, once for the page.
        Object.PictureFailure.Logged = Object.FileName;
        // The repaint runs with edit marks off and preview on, so the bitmap holds the object
        // without them. Edit marks are then set back to 1 and painted again.
        Object.EditMarks = 0;
        Object.PreviewMode = 1;
        Object.Repaint();
        if (!Object.Bitmap().Empty())
            thumbnail.Draw(thumbnail.BoundsRect(), Object.Bitmap().BoundsRect(), Object.Bitmap());
        Object.EditMarks = 1;
        Object.Repaint();
    }
    // copy() gives an image with its own pixels, which stays valid after thumbnail is destroyed on
    // return.
    return thumbnail.AsQImage().copy();
}

TLayerForm::TLayerForm(QWidget* Owner, TFailas* Failas)
    : QDialog(Owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint)
    , failas_(Failas)
{
    setWindowTitle(QStringLiteral("Objects"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Manager = new TLayerManager(this);
    layout->addWidget(Manager);
    // Without a title image the model keeps no collection, and the list stays empty.
    if (failas_ && failas_->Title && failas_->Title->Image32)
        Manager->Model.SetLayers(&failas_->Title->Image32->Layers);
}

TLayerForm::~TLayerForm()
{
    // Nothing is written when window places are not kept.
    if (!ombrix::WindowPlaces::Kept())
        return;
    ombrix::RegistryKey key(QString::fromLatin1(PlacementKey));
    key.writeInteger(QStringLiteral("Left"), x());
    key.writeInteger(QStringLiteral("Top"), y());
    key.writeInteger(QStringLiteral("Width"), width());
    key.writeInteger(QStringLiteral("Height"), height());
}

bool TLayerForm::LoadPlacement()
{
    const ombrix::RegistryKey key(QString::fromLatin1(PlacementKey));
    if (!key.exists())
        return false;
    constexpr int Limit = 16384;
    const auto value = [&](const char* name, int fallback, int low) {
        // A missing value takes the fallback, the window's current size or position. Every value
        // is clamped into [low, 16384]. Example: a stored width of 40 becomes 100.
        return std::clamp<int>(key.readInteger(QString::fromLatin1(name)).value_or(fallback), low, Limit);
    };
    resize(value("Width", width(), 100), value("Height", height(), 80));
    // A place no screen shows enough of to take the window is not used.
    const QPoint stored(value("Left", x(), -Limit), value("Top", y(), -Limit));
    // The stored place is tested with the size already applied above.
    if (!ombrix::WindowPlaces::ShowingScreen(ombrix::WindowPlaces::OuterFrame({}, QRect(stored, size()))))
        return false;
    move(stored);
    return true;
}
