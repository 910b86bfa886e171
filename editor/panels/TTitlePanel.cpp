/*
 * Shows one layer panel: a thumbnail bitmap of the assigned page with an info bitmap of frame,
 * name, notes and on-air badges over it, and three child buttons in its corners. Settings changes
 * reach the panel through the OnChanged callback installed in the constructor and removed in the
 * destructor; settingChanged then reloads the page, redraws notes or badges, or relabels the GPI
 * button. Both bitmaps are rebuilt together by resizePicture and combined by PaintPanel on each
 * paint. TLoadThread drives a load through beginLoad, loadIsCurrent, showLoading and finishLoad,
 * and ClearSettings raises the generation so loadIsCurrent reports earlier loads as stale.
 */
#include "editor/panels/TTitlePanel.h"

#include "editor/panels/TLoadThread.h"
#include "editor/panels/TPlayerButton.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/PanelDecor.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "platform/system/WindowsPath.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

Q_DECLARE_LOGGING_CATEGORY(lcLayerPanels)

namespace editor {

namespace {

constexpr Color32 EmptyGrey = 0xFFB8BAB6;
constexpr Color32 NameBlue = 0xFF0000FF;
constexpr Color32 BadgeRed = 0xFFFF0000;
constexpr Color32 BadgeOutline = 0xFF007F00;
// Panel sizes come from the window's layout and, through it, from stored window sizes.
constexpr int MinPanelSide = 8;
constexpr int MaxPanelSide = 4096;

// A stored width of 0 becomes 8 and one of 10000 becomes 4096.
int clampSide(int side) { return std::clamp(side, MinPanelSide, MaxPanelSide); }

QFont tahoma(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

TTitlePanel::TTitlePanel(QWidget* Owner, TMemoryLayer* Layer, int Number, const QString& Section, const QString& Index)
    : QWidget(Owner)
    , settings_(Section, Index)
    , layer_(Layer)
    , number_(Number)
    , pageFile_(std::make_unique<TFailas>(nullptr, nullptr, Layer))
{
    // The panel's page loads in the background of the window: failures show as an empty
    // panel and its hint, never as a box.
    pageFile_->ShowMessages = false;
    // The wide-screen choice is read once, when the panel is built.
    pageFile_->SetWideScreen(IsOutputSD16x9());
    // Assigned again in loadPage after each load, since that clears the page.
    pageFile_->Title->OutputLayer = layer_;

    button_ = new QPushButton(QStringLiteral("Load"), this);
    button_->setFont(tahoma(11, false));
    button_->setFixedSize(40, 18);
    button_->setFocusPolicy(Qt::NoFocus);
    gpiButton_ = new QPushButton(this);
    gpiButton_->setFont(tahoma(11, false));
    gpiButton_->setFixedSize(18, 18);
    gpiButton_->setFocusPolicy(Qt::NoFocus);
    gpiButton_->setToolTip(QStringLiteral("GPI"));
    gpiButton_->hide();
    onAirButton_ = new TPlayerButton(this);
    onAirButton_->setFixedSize(40, 18);
    onAirButton_->setText(QStringLiteral("On Air"));
    onAirButton_->setToolTip(QStringLiteral("On Air"));
    onAirButton_->SetTransparent(true);
    onAirButton_->SetGlyph(TPlayerButton::LayerOnAirGlyph());

    // The lambda adds the panel pointer, so one main-window slot can serve every panel.
    connect(button_, &QPushButton::clicked, this, [this] { emit loadClicked(this); });
    // clicked, not toggled: the refresh that mirrors the layer's state must not take or release.
    connect(onAirButton_, &TPlayerButton::clicked, this, [this](bool down) { emit onAirClicked(this, down); });

    // The callback captures this; the destructor clears it so nothing set during teardown calls
    // back into a panel being destroyed.
    settings_.OnChanged = [this](LayerPanelSettings::Setting setting) { settingChanged(setting); };
    resize(160, 120);
    // Builds the grey picture and the overlays at the initial 160 x 120 before any layout reaches
    // the panel.
    resizePicture(width(), height());
    SetHint();
}

TTitlePanel::~TTitlePanel()
{
    settings_.OnChanged = nullptr;
}

bool TTitlePanel::FileExists() const
{
    const QString& name = settings_.FileName();
    if (name.isEmpty())
        return false;
    // The stored name is turned into a local path first; a folder of that name counts as no file.
    const QFileInfo info(ombrix::localPathFromStored(name));
    return info.exists() && !info.isDir();
}

void TTitlePanel::settingChanged(LayerPanelSettings::Setting setting)
{
    using S = LayerPanelSettings::Setting;
    switch (setting) {
    case S::FileName:
        loadPage();
        SetHint();
        break;
    case S::Notes:
        DrawPanelNotes(info_, settings_.Notes());
        update();
        break;
    case S::OnAir:
        drawOnAirBadge();
        update();
        break;
    case S::GpiNumber: {
        const int gpi = settings_.GpiNumber();
        // Only 1 to 32 are shown; 0 or 33 leave the button blank.
        gpiButton_->setText(gpi >= 1 && gpi <= 32 ? QString::number(gpi) : QString());
        break;
    }
    default:
        break;
    }
}

void TTitlePanel::loadPage()
{
    TTitle& page = *pageFile_->Title;
    // A file that exists but does not load must not leave the previous file's page behind.
    page.Clear();
    pageError_.clear();
    if (FileExists() && !pageFile_->LoadPage(settings_.FileName())) {
        page.Clear();
        // A failure without a message from the loader still gets a text, so PageError is never
        // empty after a failed read.
        pageError_ = pageFile_->LastError().isEmpty() ? QStringLiteral("the page cannot be read") : pageFile_->LastError();
        qCWarning(lcLayerPanels).noquote() << "layer panel" << number_ << ":" << settings_.FileName() << ":" << pageError_;
    }
    page.OutputLayer = layer_;
}

void TTitlePanel::SetHint()
{
    button_->setToolTip(QStringLiteral("Load picture"));
    // The tooltip shows only the file's name, not its folder.
    if (FileExists())
        setToolTip(QFileInfo(ombrix::localPathFromStored(settings_.FileName())).fileName() + u'\n'
                   + QStringLiteral("Click mouse to Take"));
    else
        setToolTip(QStringLiteral("Press button to Load picture"));
}

void TTitlePanel::ClearSettings()
{
    settings_.ClearSettings();
    ++loadGeneration_;   // a thumbnail on its way belongs to the file just cleared
    picture_.Clear(EmptyGrey);
    update();
}

void TTitlePanel::SetPanelWidth(int Width)
{
    // A hidden panel gets no resize event, so fitPicture is called directly as well.
    resize(clampSide(Width), height());
    fitPicture();
}

void TTitlePanel::SetPanelHeight(int Height)
{
    resize(width(), clampSide(Height));
    fitPicture();
}

void TTitlePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPicture();
    layoutButtons();
}

void TTitlePanel::fitPicture()
{
    // After the first thumbnail the picture keeps its size and is stretched to the panel. Until
    // then it takes the panel's size, which a hidden panel takes without a resize event: the
    // loader looks at it too, or a thumbnail drawn while hidden would be stretched when shown.
    const int w = clampSide(width());
    const int h = clampSide(height());
    // Before the first thumbnail a 3 x 500 panel gets an 8 x 500 picture; after it, the picture
    // keeps its size whatever the panel does.
    if (!thumbnailLoaded_ && (picture_.Width() != w || picture_.Height() != h))
        resizePicture(w, h);
}

void TTitlePanel::layoutButtons()
{
    // With 2-pixel insets on a 160 x 120 panel: Load at (118, 100), GPI at (2, 100), On Air at
    // (118, 2).
    button_->move(width() - button_->width() - 2, height() - button_->height() - 2);
    gpiButton_->move(2, height() - gpiButton_->height() - 2);
    onAirButton_->move(width() - onAirButton_->width() - 2, 2);
}

void TTitlePanel::resizePicture(int width, int height)
{
    // Resizing discards both bitmaps, so everything on the info layer is drawn again in order; the
    // on-air badge comes last so it covers the name when on.
    picture_.SetSize(width, height);
    picture_.Clear(EmptyGrey);
    info_.SetSize(width, height);
    info_.Clear(0);
    DrawPanelFrame(info_);
    drawNameBadge();
    DrawPanelNotes(info_, settings_.Notes());
    drawOnAirBadge();
    update();
}

void TTitlePanel::drawNameBadge()
{
    // Both badges need an info layer of at least 60 x 24; smaller panels show none.
    if (info_.Width() < 60 || info_.Height() < 24)
        return;
    // A 58 x 21 box at (3, 3); the text goes into the 56 x 18 rect inside its outline.
    info_.FillRectS(3, 3, 58, 21, NameBlue);
    info_.FrameRectS(3, 3, 58, 21, BadgeOutline);
    QString name = layer_ ? layer_->GetLayerName() : QString();
    // A layer without a name, or no layer, shows e.g. "Layer2" for number 2.
    if (name.isEmpty())
        name = QStringLiteral("Layer%1").arg(number_);
    QImage image = info_.AsQImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(tahoma(12, true));   // 9 pt
    painter.setPen(Qt::white);
    painter.drawText(QRect(3, 3, 56, 18), Qt::AlignHCenter | Qt::AlignVCenter, name);
}

void TTitlePanel::drawOnAirBadge()
{
    if (info_.Width() < 60 || info_.Height() < 24)
        return;
    if (!settings_.OnAir()) {
        // Clears a 48-wide strip, more than the 43-wide red badge, before the name badge is drawn
        // again.
        info_.FillRectS(3, 3, 48, 21, 0);
        // The air badge covered the layer's name: bring the name back.
        drawNameBadge();
        return;
    }
    info_.FillRectS(3, 3, 43, 21, BadgeRed);
    info_.FrameRectS(3, 3, 43, 21, BadgeOutline);
    QImage image = info_.AsQImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = tahoma(15, true);   // 11 pt
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Baseline at 3 + ascent puts the top of "AIR" on the badge's top edge.
    painter.drawText(9, 3 + QFontMetrics(font).ascent(), QStringLiteral("AIR"));
}

void TTitlePanel::LoadImage()
{
    TLoadThread::Start(this);
}

void TTitlePanel::showLoading()
{
    // Fitting first draws the loading picture at the panel's current size.
    fitPicture();
    DrawLoadingPicture(picture_);
    update();
}

void TTitlePanel::finishLoad()
{
    // Only .pgw files, in any letter case, get a drawn thumbnail; thumbnailLoaded_ is set either
    // way and freezes the picture's size.
    if (settings_.FileName().endsWith(QLatin1String(".pgw"), Qt::CaseInsensitive))
        DrawPageThumbnail(*pageFile_->Title, picture_);
    thumbnailLoaded_ = true;
    update();
    emit thumbnailLoaded(this);
}

void TTitlePanel::SetClick(ClickCallback Callback, void* UserData, int A, int B)
{
    clickCallback_ = std::move(Callback);
    clickData_ = UserData;
    clickA_ = A;
    clickB_ = B;
}

void TTitlePanel::WMPanelClick(quintptr WParam)
{
    // Re-read after the callback: confirmBox_ is a QPointer and reads null if the box was
    // destroyed meanwhile.
    QCheckBox* box = confirmBox_;
    if (!box || !clickCallback_)
        return;
    const bool previous = box->isChecked();
    // Only the low 16 bits count: 0x10000 unchecks the box, 0x0001 checks it.
    box->setChecked((WParam & 0xFFFF) != 0);
    clickCallback_(this, clickData_, clickA_, clickB_);
    if (confirmBox_)
        confirmBox_->setChecked(previous);
}

void TTitlePanel::mousePressEvent(QMouseEvent* event)
{
    // A left press is consumed here; other buttons go to QWidget's default handling.
    if (event->button() == Qt::LeftButton) {
        emit clicked(this);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TTitlePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintPanel(painter, rect(), picture_, info_);
}

} // namespace editor
