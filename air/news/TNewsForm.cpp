#include "air/news/TNewsForm.h"

#include "air/news/TMainNewsForm.h"
#include "medialib/forms/TMSG_Window.h"
#include "medialib/layers/ProgramLayers.h"
#include "players/core/TPlayerButtons.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

TNewsForm::TNewsForm(const TPlayerRequest& Request, QWidget* Parent)
    : TPlayerDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , panel_(Request.Panel)
    , engine_(new TMainNewsForm(this))
    , setupFileName_(Request.FileName)
{
    engine_->LayerIndex = ProgramLayers::clamped(Request.Layer);
    HeldAtStart = Request.HeldAtStart;
    GpiNumber = Request.GpiNumber;
    OnStartPlay = Request.OnStartPlay;
    OnEndPlay = Request.OnEndPlay;

    auto* buttons = new QHBoxLayout(this);
    const TPlayerButtons onAirCancel = TPlayerButtons::Make(*this, QStringLiteral("On Air"), TPlayerButtons::Default::Own);
    btOnAir = onAirCancel.Own;
    btClose = onAirCancel.Cancel;
    onAirCancel.AddTo(*buttons);
    connect(btOnAir, &QPushButton::clicked, this, &TNewsForm::btOnAirClick);
    // A loop page that ends by itself (unreadable) gives the operator the button back.
    connect(engine_, &TMainNewsForm::Ended, this, [this] {
        if (!closing_)
            btOnAir->setEnabled(true);
    });
    // The news starts by itself and may run unattended: a failure never waits for an answer.
    connect(engine_, &TMainNewsForm::Problem, this, [this](const QString& Text) {
        if (!closing_)
            ShowTimedNotice(Text, TimedNoticeMs, this);
    });
}

TNewsForm::~TNewsForm() = default;

int TNewsForm::Layer() const
{
    return engine_->LayerIndex;
}

void TNewsForm::FormActivate()
{
    if (!firstActivation_.Claim())
        return;
    setWindowTitle(QFileInfo(setupFileName_).fileName());
    if (!HeldAtStart)
        QTimer::singleShot(0, this, [this] {
            if (!closing_)
                btOnAirClick();
        });
}

void TNewsForm::btOnAirClick()
{
    if (closing_ || !btOnAir->isEnabled())
        return;
    btOnAir->setEnabled(false);
    // The set-up may name another layer than the panel's: read it first, so the layer released
    // for the news is the one it then plays on and no other writer is left on it.
    engine_->LoadSetup(setupFileName_);
    // Without a loop page nothing starts, and "On Air" stays disabled.
    StartPlay([this] { engine_->Start(); });
}

bool TNewsForm::StopPlay()
{
    engine_->Replaced = Replaced;
    engine_->Stop([this] { PostPlayEnded(); });
    return true;
}

void RegisterNewsPlayer()
{
    RegisterPlayerCreator(TPlayerKind::News, [](const TPlayerRequest& request) -> TPlayerWindow* {
        auto* window = new TNewsForm(request);
        if (request.Owner) {
            // Centred on the main window.
            const QWidget* main = request.Owner->window();
            window->adjustSize();
            window->move(main->geometry().center() - window->rect().center());
        }
        window->show();
        return window;
    });
}
