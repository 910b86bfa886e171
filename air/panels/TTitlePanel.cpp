/*
 * A page panel widget that shows a thumbnail of its file, with a frame, notes and an on-air badge
 * drawn on a separate overlay, plus buttons to load or take, to fire a GPI and to pick an output
 * layer. The settings object holds every value, and its OnChanged callback routes each change to
 * settingChanged, which redraws only what that setting affects. Thumbnails are built by
 * TLoadThread; each request carries a generation number, and a result is applied only if no later
 * load or Clear has bumped loadGeneration_ since. The mode decides what the button and a left
 * click do and which tooltip is shown.
 */
#include "air/panels/TTitlePanel.h"

#include "air/panels/PageRoutines.h"
#include "air/panels/TLoadThread.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/PanelDecor.h"
#include "platform/system/WindowsPath.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <atomic>

Q_LOGGING_CATEGORY(lcPanelThumbnails, "ombrix.air.panels.thumbnails")

namespace {

constexpr Color32 EmptyGrey = 0xFFB8BAB6;
constexpr Color32 BadgeRed = 0xFFFF0000;
constexpr Color32 BadgeBorder = 0xFF007F00;
// Every panel side is clamped to 8..4096 pixels, both on construction and on each resize.
constexpr int MinPanelSide = 8;
constexpr int MaxPanelSide = 4096;

// A function-local static shared by all panels. It stays empty until SetDefaultCrawlDataSource
// sets it, and LoadImage calls it only for a panel without a crawl record of its own.
std::function<QByteArray()>& defaultCrawlSource()
{
    static std::function<QByteArray()> source;
    return source;
}

QFont tahoma(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// For example, 5 becomes 8 and 5000 becomes 4096.
int clampSide(int side) { return std::clamp(side, MinPanelSide, MaxPanelSide); }

} // namespace

TTitlePanel::TTitlePanel(QWidget* Owner, int Height, int Width, bool WordAvailable, int Layer, const QString& StoreKey,
                         const QString& Index, bool IsLogo, bool OutputSD16x9)
    : QWidget(Owner), settings_(StoreKey, Index, IsLogo, OutputSD16x9), wordAvailable_(WordAvailable)
{
    const QFont small = tahoma(11, false);
    Button = new QPushButton(this);
    Button->setFont(small);
    Button->setFixedSize(40, 18);
    // The buttons take the focus by Tab and by click: Alt+A takes the panel whose button has it.
    Button->setFocusPolicy(Qt::StrongFocus);
    GPIButton = new QPushButton(this);
    GPIButton->setFont(small);
    GPIButton->setFixedSize(18, 18);
    GPIButton->setFocusPolicy(Qt::StrongFocus);
    GPIButton->setToolTip(QStringLiteral("GPI"));
    GPIButton->hide();
    LayerButton = new QPushButton(this);
    LayerButton->setFont(small);
    LayerButton->setFixedHeight(18);
    LayerButton->setFocusPolicy(Qt::StrongFocus);
    LayerButton->setToolTip(QStringLiteral("Change Layer"));
    cbLayer = new QComboBox(this);
    cbLayer->setFont(small);
    cbLayer->setToolTip(QStringLiteral("Change Layer"));
    cbLayer->hide();
    cbLayer->view()->installEventFilter(this);

    connect(Button, &QPushButton::clicked, this, &TTitlePanel::ButtonClick);
    connect(GPIButton, &QPushButton::clicked, this, [this] {
        if (onGpi_)
            onGpi_(this);
    });
    connect(LayerButton, &QPushButton::clicked, this, &TTitlePanel::LayerButtonClick);
    connect(cbLayer, &QComboBox::activated, this, &TTitlePanel::cbLayerChange);

    // OnChanged is hooked up before SetOutputLayer so that a real layer change reaches
    // updateLayerButton.
    settings_.OnChanged = [this](TPanelSettings::Setting setting) { settingChanged(setting); };
    resizePicture(clampSide(Width), clampSide(Height));
    // The widget takes the picture's clamped size, not the raw Width and Height.
    resize(picture_.Width(), picture_.Height());
    SetMode(0);
    settings_.SetOutputLayer(Layer);
    // Still needed after SetOutputLayer: a setter acts only on a change, so passing NoLayer would
    // otherwise leave the button without a caption or width.
    updateLayerButton();
    SetHint();
}

TTitlePanel::~TTitlePanel()
{
    // The settings outlive nothing of the widget: no change may call back into it now.
    settings_.OnChanged = nullptr;
}

void TTitlePanel::SetGpiClick(PanelCallback OnGpi)
{
    onGpi_ = std::move(OnGpi);
}

void TTitlePanel::SetClick(PanelCallback OnTake, PanelCallback OnLoad)
{
    onTake_ = std::move(OnTake);
    onLoad_ = std::move(OnLoad);
}

void TTitlePanel::SetMode(int Mode)
{
    // Wraps any int into 0..2, negatives included. For example, -1 gives ((-1)+3)%3 = 2 and 4
    // gives 1.
    mode_ = ((Mode % 3) + 3) % 3;
    switch (mode_) {
    case 0:
        Button->setText(QStringLiteral("Load"));
        Button->show();
        break;
    case 1:
        Button->setText(QStringLiteral("Take"));
        Button->show();
        break;
    default:
        Button->setText(QString());
        Button->hide();
        break;
    }
    SetHint();
}

void TTitlePanel::SetHint()
{
    const QString& file = settings_.FileName();
    // A stream always counts as present. A file counts only with a non-empty name that exists
    // after conversion from its stored form.
    const bool present = settings_.IsStream()
        || (!file.isEmpty() && QFileInfo::exists(ombrix::localPathFromStored(file)));
    switch (mode_) {
    case 0:
        Button->setToolTip(QStringLiteral("Load picture"));
        setToolTip(present ? file + u'\n' + QStringLiteral("Click mouse to Take")
                           : QStringLiteral("Press button to Load picture"));
        break;
    case 1:
        setToolTip(present ? file + u'\n' + QStringLiteral("Click mouse to change")
                           : QStringLiteral("Click mouse to Load picture"));
        Button->setToolTip(QStringLiteral("Take"));
        break;
    default:
        setToolTip(present ? file + u'\n' + QStringLiteral("Click mouse to Take")
                           : QStringLiteral("Press right mouse button to Load picture"));
        break;
    }
}

void TTitlePanel::SetGpiButtonVisible(bool Visible)
{
    settings_.SetGpiButtonVisible(Visible);
}

// Once a thumbnail is loaded, its picture keeps its size, because resizePicture would wipe it to
// grey.
void TTitlePanel::SetPanelWidth(int Width)
{
    const int width = clampSide(Width);
    resize(width, height());
    if (!thumbnailLoaded_)
        resizePicture(width, picture_.Height());
}

void TTitlePanel::SetPanelHeight(int Height)
{
    const int h = clampSide(Height);
    resize(width(), h);
    if (!thumbnailLoaded_)
        resizePicture(picture_.Width(), h);
}

// Recreates both layers at the new size: the picture is set to grey and the overlay to 0, then
// frame, notes and badge are redrawn onto the overlay.
void TTitlePanel::resizePicture(int width, int height)
{
    picture_.SetSize(width, height);
    picture_.Clear(EmptyGrey);
    info_.SetSize(width, height);
    info_.Clear(0);
    drawFrame();
    drawNotes();
    drawOnAirBadge();
    update();
}

void TTitlePanel::Clear()
{
    // This fires OnChanged for each setting that was not at its default, so settingChanged
    // refreshes the hint, notes and badge.
    settings_.Clear();
    thumbnailLoaded_ = false;
    ++loadGeneration_;   // a thumbnail still being drawn belongs to the old file
    picture_.Clear(EmptyGrey);
    update();
}

void TTitlePanel::LoadImage()
{
    const QString& file = settings_.FileName();
    // A missing non-stream file gets no request, and the current picture stays as it is.
    if (!settings_.IsStream() && (file.isEmpty() || !QFileInfo::exists(ombrix::localPathFromStored(file))))
        return;
    DrawLoadingPicture(picture_);
    update();

    ThumbnailRequest request;
    request.FileName = file;
    request.IsStream = settings_.IsStream();
    request.X = settings_.X();
    request.Y = settings_.Y();
    request.ShowFrame = settings_.ShowFrame();
    request.Wide16x9 = settings_.AspectRatio16x9();
    // The panel's own crawl record takes priority; otherwise the shared source is used, and an
    // empty array if none is set.
    request.CrawlData = settings_.HasCrawlData() ? settings_.CrawlData()
        : (defaultCrawlSource() ? defaultCrawlSource()() : QByteArray());
    request.WordAvailable = wordAvailable_;
    request.OutputWidth = OutputWidth();
    request.OutputHeight = OutputHeight();
    request.PanelWidth = picture_.Width();
    request.PanelHeight = picture_.Height();
    // Bumped before the start, so any earlier load still in flight is ignored when it reports
    // back.
    const quint64 generation = ++loadGeneration_;
    TLoadThread::Start(request, this, [this, generation](const ThumbnailResult& result) {
        thumbnailDone(generation, result);
    });
}

void TTitlePanel::thumbnailDone(quint64 generation, const ThumbnailResult& result)
{
    if (generation != loadGeneration_)
        return;   // a newer load is on its way
    // A failed result's picture is still drawn into the panel, but thumbnailLoaded_ stays false,
    // so a later resize resets it to grey.
    if (result.Failed) {
        qCWarning(lcPanelThumbnails).noquote() << "no thumbnail for" << settings_.FileName() << ":" << result.Error;
        picture_.Draw(picture_.BoundsRect(), result.Picture.BoundsRect(), result.Picture);
        picture_.SetDrawMode(DrawMode::Opaque);
        update();
        return;
    }
    if (!result.Loaded)
        return;   // cancelled: the panel is drawn again when it is loaded next
    // A result of the same size replaces the picture outright; any other size is drawn into the
    // panel's bounds.
    if (result.Picture.Width() == picture_.Width() && result.Picture.Height() == picture_.Height())
        picture_ = result.Picture;
    else
        picture_.Draw(picture_.BoundsRect(), result.Picture.BoundsRect(), result.Picture);
    picture_.SetDrawMode(DrawMode::Opaque);
    // The loader may have settled on another frame. Writing it back through the setter also stores
    // it and tells the owner.
    if (result.ShowFrame != settings_.ShowFrame())
        settings_.SetShowFrame(result.ShowFrame);
    thumbnailLoaded_ = true;
    update();
    emit thumbnailLoaded();
}

void TTitlePanel::WMPanelClick(quintptr WParam)
{
    // A non-zero low 16 bits of WParam checks the confirm box for the duration of the take. Its
    // previous state is restored afterwards, and with no box the take simply runs.
    const bool ask = (WParam & 0xFFFF) != 0;
    QCheckBox* box = confirmBox_;
    const bool previous = box && box->isChecked();
    if (box)
        box->setChecked(ask);
    if (onTake_)
        onTake_(this);
    if (box)
        box->setChecked(previous);
}

TBitmap32 TTitlePanel::TakePicture(QString* Error)
{
    // Rendered afresh from the settings and the output layer, not from the thumbnail.
    return RenderPanelPicture(settings_.X(), settings_.Y(), settings_.FileName(), settings_.AspectRatio16x9(),
                              settings_.Layer(), Error);
}

void TTitlePanel::SetDefaultCrawlDataSource(std::function<QByteArray()> Source)
{
    defaultCrawlSource() = std::move(Source);
}

void TTitlePanel::settingChanged(TPanelSettings::Setting setting)
{
    using S = TPanelSettings::Setting;
    switch (setting) {
    case S::FileName:
        SetHint();
        break;
    case S::Notes:
        drawNotes();
        update();
        break;
    case S::OnAir:
        drawOnAirBadge();
        update();
        break;
    case S::GpiNumber:
        updateGpiButton();
        break;
    case S::OutputLayer:
        updateLayerButton();
        break;
    case S::GpiButtonVisible:
        GPIButton->setVisible(settings_.GpiButtonVisible());
        break;
    // Other settings need no redraw of this widget.
    default:
        break;
    }
}

void TTitlePanel::ButtonClick()
{
    // Mode 0 loads and mode 1 takes; in mode 2 the button is hidden.
    if (mode_ == 0 && onLoad_)
        onLoad_(this);
    else if (mode_ == 1 && onTake_)
        onTake_(this);
}

void TTitlePanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The panel's menu answers it (a context menu event); passed on, the press would open
        // the window's own menu as well.
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    cbLayer->hide();
    // A left click does the reverse of the button: it loads in mode 1 and takes in modes 0 and 2.
    // Any open layer list is closed first.
    if (mode_ == 1) {
        if (onLoad_)
            onLoad_(this);
    } else if (onTake_) {
        onTake_(this);
    }
}

void TTitlePanel::LayerButtonClick()
{
    cbLayer->clear();
    int widest = 0;
    const QFontMetrics metrics(cbLayer->font());
    // There is one entry per program layer, so an entry's index is the layer number that
    // cbLayerChange passes on.
    for (int i = 0; i < ProgramLayers::Count; ++i) {
        const TMemoryLayer* layer = OutputLayers[std::size_t(i)].get();
        QString name = layer ? layer->GetLayerName() : QString();
        if (name.isEmpty())
            name = QStringLiteral("Layer %1").arg(i);
        cbLayer->addItem(name);
        widest = std::max(widest, metrics.horizontalAdvance(name));
    }
    // With no layer (NoLayer), the first entry is preselected.
    cbLayer->setCurrentIndex(std::max(0, settings_.OutputLayerNumber()));
    // The 24 pixels beyond the widest name leave room for the drop-down arrow.
    cbLayer->setFixedWidth(widest + 24);
    cbLayer->move(LayerButton->pos());
    cbLayer->show();
    cbLayer->raise();
    cbLayer->showPopup();
}

void TTitlePanel::cbLayerChange(int index)
{
    // Through OnChanged, this reaches updateLayerButton when the layer really changes.
    settings_.SetOutputLayer(index);
    cbLayer->hide();
}

bool TTitlePanel::eventFilter(QObject* watched, QEvent* event)
{
    // Queued: a choice made in the list is delivered after the list hides.
    if (watched == cbLayer->view() && event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(cbLayer, &QWidget::hide, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void TTitlePanel::updateLayerButton()
{
    const int number = settings_.OutputLayerNumber();
    QString caption;
    if (number != TPanelSettings::NoLayer) {
        const TMemoryLayer* layer = settings_.Layer();
        caption = layer ? layer->GetShortName() : QString();
        if (caption.isEmpty())
            caption = QStringLiteral("L%1").arg(number);
    }
    LayerButton->setText(caption);
    const int textWidth = QFontMetrics(LayerButton->font()).horizontalAdvance(caption);
    // A caption narrower than 14 pixels, or an empty one, gives a 22-pixel button; a 30-pixel
    // caption gives 38.
    LayerButton->setFixedWidth(textWidth < 14 ? 22 : textWidth + 8);
    layoutButtons();
}

void TTitlePanel::updateGpiButton()
{
    const int gpi = settings_.GpiNumber();
    // Only numbers 1..32 are shown; any other value leaves the button blank.
    GPIButton->setText(gpi >= 1 && gpi <= 32 ? QString::number(gpi) : QString());
}

void TTitlePanel::layoutButtons()
{
    // Layer button top-left, main button bottom-right and GPI button bottom-left, each 3 pixels
    // from the edges.
    LayerButton->move(3, 3);
    Button->move(width() - Button->width() - 3, height() - Button->height() - 3);
    GPIButton->move(3, height() - GPIButton->height() - 3);
}

void TTitlePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void TTitlePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintPanel(painter, rect(), picture_, info_);
}

void TTitlePanel::drawFrame()
{
    DrawPanelFrame(info_);
}

void TTitlePanel::drawNotes()
{
    DrawPanelNotes(info_, settings_.Notes());
}

void TTitlePanel::drawOnAirBadge()
{
    const int w = info_.Width();
    // The badge needs an overlay at least 60 by 24 pixels; below that, nothing is drawn or
    // cleared.
    if (w < 60 || info_.Height() < 24)
        return;
    if (!settings_.OnAir()) {
        // This clears the wider, 48-pixel badge area, which covers the narrower AIR badge too.
        info_.FillRectS(w - 48, 3, w - 3, 21, 0);
        return;
    }
    const bool logo = settings_.IsLogo();
    // The Logo badge is wider than the AIR badge: 48 against 43 pixels from the right edge.
    const int a = logo ? 48 : 43;
    info_.FillRectS(w - a, 3, w - 3, 21, BadgeRed);
    info_.FrameRectS(w - a, 3, w - 3, 21, BadgeBorder);
    QImage image = info_.AsQImage();
    QPainter painter(&image);
    const QFont font = tahoma(15, true);   // 11 pt
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(logo ? w - 44 : w - 38, 2 + QFontMetrics(font).ascent(), logo ? QStringLiteral("Logo")
                                                                                  : QStringLiteral("AIR"));
}
