#include "players/flash/TFlashForm.h"

#include "medialib/layers/TMemoryLayer.h"
#include "players/core/LatestFrameWriter.h"
#include "players/core/PlayerPlacement.h"
#include "players/core/TPlayerButtons.h"
#include "players/flash/TFlashPlayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <vector>

TFlashPreview::TFlashPreview(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFlashPreview::paintEvent(QPaintEvent*)
{
    // The checkerboard is drawn once per size: the preview is painted at the movie's rate.
    if (checkerboard_.size() != size()) {
        checkerboard_ = QImage(size(), QImage::Format_RGB32);
        QPainter board(&checkerboard_);
        const int side = 7;
        for (int row = 0; row <= height() / side; ++row)
            for (int column = 0; column <= width() / side; ++column)
                board.fillRect(column * side, row * side, side, side,
                               QColor::fromRgba((column % 2) == (row % 2) ? 0xFF404040u : 0xFF6F6F6Fu));
    }
    QPainter painter(this);
    painter.drawImage(0, 0, checkerboard_);
    if (picture_.isNull())
        return;
    painter.scale(scale_, scale_);
    painter.drawImage(0, 0, picture_);
}

void TFlashPreview::SetPicture(const QImage& Picture)
{
    picture_ = Picture;
    update();
}

TFlashForm::TFlashForm(QWidget* Panel, TMemoryLayer* Layer, bool WaitForStart, const QString& FileName)
    : TPlayerDialog(Panel, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , layer_(Layer)
    , layerNumber_(Layer ? Layer->Number() : 0)
    , fileName_(FileName)
{
    HeldAtStart = WaitForStart;
    setModal(false);
    setWindowTitle(QStringLiteral("Shockwave Flash"));
    setStyleSheet(QStringLiteral("TFlashForm { background: #C0DCC0; }"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    setFont(font);

    ImgView321 = new TFlashPreview(this);
    const TPlayerButtons moveCancel = TPlayerButtons::Make(*this, QStringLiteral("Move"), TPlayerButtons::Default::Cancel);
    btStop = moveCancel.Own;
    btStop->setVisible(WaitForStart);
    btCancel = moveCancel.Cancel;
    lbError = new QLabel(this);
    lbError->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbError, 1);
    moveCancel.AddTo(*buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(ImgView321, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch();
    layout->addLayout(buttons);
    connect(btStop, &QPushButton::clicked, this, &TFlashForm::btStopClick);

    const bool sd169 = IsOutputSD16x9();
    const int outW = OutputWidth();
    const int outH = OutputHeight();
    frame_ = QImage(sd169 ? 1024 : outW, outH, QImage::Format_ARGB32);
    frame_.fill(0);

    QSize view(720, 576);
    QSize client(720, 636);
    if (sd169) {
        view = QSize(1024, 576);
        client = QSize(1024, 636);
        ImgView321->SetScale(1024.0 / 720.0);
    } else if (frame_.width() == 1920) {
        view = QSize(960, 540);
        client = QSize(960, 600);
        ImgView321->SetScale(0.5);
    }
    ImgView321->setFixedSize(view);
    setFixedSize(client);
    // Clear of the main windows the first time, with a smaller preview where the screen has no room
    // for this one; then where the operator last left a movie.
    const double scale = ImgView321->Scale();
    std::vector<QSize> smaller;
    for (const double part : {2.0 / 3.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0})
        smaller.push_back(QSize(qRound(view.width() * part), qRound(view.height() * part)) + (client - view));
    PlacePlayerWindow(this, smaller, [this, view, client, scale](QSize Client) {
        const double part = double(Client.width() - (client - view).width()) / view.width();
        ImgView321->SetScale(scale * part);
        ImgView321->setFixedSize(Client - (client - view));
        setFixedSize(Client);
    });
    ImgView321->update();
    if (layer_)
        writer_ = std::make_unique<LatestFrameWriter>(*layer_, [this] { PostPlayEnded(); });

    feFlashPlayerComp1 = new TFlashPlayer(this);
    feFlashPlayerComp1->SetSkin(QStringLiteral("ClearOverAll"));
    feFlashPlayerComp1->SetVolume(50);
    feFlashPlayerComp1->SetPause(true);
    feFlashPlayerComp1->SetSize(sd169 ? 1024 : outW, outH);
    connect(feFlashPlayerComp1, &TFlashPlayer::Paint, this, &TFlashForm::feFlashPlayerComp1Paint);
    connect(feFlashPlayerComp1, &TFlashPlayer::Failed, this, [this](const QString& text) {
        lbError->setText(text);
        lbError->setVisible(true);
    });

    if (WaitForStart)
        showFirstPicture();
    else
        // After the opener has set the callbacks: the start releases the layer first.
        QMetaObject::invokeMethod(this, &TFlashForm::startPlay, Qt::QueuedConnection);
}

TFlashForm::~TFlashForm()
{
    firstPicture_.reset();
    delete feFlashPlayerComp1;          // no paint may arrive while the writer ends
    feFlashPlayerComp1 = nullptr;
    writer_.reset();
}

int TFlashForm::FramesWritten() const
{
    return writer_ ? writer_->FramesWritten() : 0;
}

int TFlashForm::FramesDropped() const
{
    return writer_ ? writer_->FramesReplaced() : 0;
}

bool TFlashForm::StopPlay()
{
    firstPicture_.reset();
    // The movie stops first, so no picture comes after the end.
    delete feFlashPlayerComp1;
    feFlashPlayerComp1 = nullptr;
    if (!writer_)
        return false;
    writer_->Finish(Replaced ? TPlayEnd::Keep : TPlayEnd::Clear);
    return true;
}

void TFlashForm::startPlay()
{
    StartPlay([this] {
        if (feFlashPlayerComp1)
            feFlashPlayerComp1->SetMovie(fileName_);
    });
}

void TFlashForm::GpiStart()
{
    if (!btStop->isHidden() && btStop->isEnabled())
        QMetaObject::invokeMethod(btStop, &QPushButton::click, Qt::QueuedConnection);
}

void TFlashForm::btStopClick()
{
    if (!btStop->isEnabled())
        return;
    btStop->setEnabled(false);
    firstPicture_.reset();
    startPlay();
}

void TFlashForm::showFirstPicture()
{
    // The first picture takes the web engine a second or more; the window keeps working and the
    // preview gets the picture when it comes. A movie started by "Move" before then drops it.
    firstPicture_ = std::make_unique<TFlashPlayer>();
    firstPicture_->SetSize(OutputWidth(), OutputHeight());
    connect(firstPicture_.get(), &TFlashPlayer::Paint, this, [this] {
        if (!firstPicture_)
            return;
        ImgView321->SetPicture(firstPicture_->FrameBuffer());
        // Not from inside the player's own signal.
        QTimer::singleShot(0, this, [this] { firstPicture_.reset(); });
    });
    firstPicture_->SetMovie(fileName_);
}

void TFlashForm::feFlashPlayerComp1Paint()
{
    // The player paints its next picture on a new image: this one is shared, never copied here.
    frame_ = feFlashPlayerComp1->FrameBuffer();

    QImage output = frame_;
    const int outW = OutputWidth();
    const int outH = OutputHeight();
    if (IsOutputSD16x9() && outW > 1 && outH > 1) {
        // Right and bottom edges exclusive: the last column and row of the output stay 0 (a copy
        // past an image's edge is filled with 0).
        output = frame_.scaled(outW - 1, outH - 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32)
                     .copy(0, 0, outW, outH);
    }

    if (!writer_)
        return;
    // The writer puts the newest picture into the layer; the window goes on at once.
    writer_->Post(output);
    ImgView321->SetPicture(output);
}

namespace {

TPlayerWindow* openFlash(const TPlayerRequest& Request)
{
    TMemoryLayer* layer = RequestedOutputLayer(Request);
    if (!layer || !layer->IsValid())
        throw std::runtime_error(
            QStringLiteral("Layer %1 is not available.").arg(ProgramLayers::clamped(Request.Layer)).toStdString());
    auto* window = new TFlashForm(Request.Owner, layer, Request.HeldAtStart, Request.FileName);
    window->GpiNumber = Request.GpiNumber;
    window->OnStartPlay = Request.OnStartPlay;
    window->OnEndPlay = Request.OnEndPlay;
    window->show();
    return window;
}

} // namespace

void RegisterFlashPlayer()
{
    RegisterPlayerCreator(TPlayerKind::Flash, openFlash);
}
