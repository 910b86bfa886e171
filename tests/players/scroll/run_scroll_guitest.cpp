// The roll and crawl windows through the player contract on a test layer: a started player asks
// for its layer first and ends by itself with one end callback; closing mid-play ends it once;
// a crawl band outside the picture is reported and ends the player without touching the layer;
// F8 holds and moves.
#include "players/scroll/TRunScroll.h"

#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "support/TestEnvironment.h"
#include "support/LayerReader.h"
#include "support/PlacesKept.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using ombrix::test::LayerReader;
using ombrix::test::waitFor;

bool isOpen(TPlayerWindow* player)
{
    const auto& open = OpenPlayers();
    return std::find(open.begin(), open.end(), player) != open.end();
}

class RunScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer_ = TMemoryLayer::CreateOrOpen(720, 576, 0, QStringLiteral("Rs%1_%2_").arg(getpid()).arg(counter_++), 0);
        ASSERT_TRUE(layer_->IsValid());
    }

    std::unique_ptr<TFailas> page(std::uint8_t type, int crawlTop = -1, int crawlBottom = -1)
    {
        auto p = std::make_unique<TFailas>(nullptr, nullptr, layer_.get());
        p->ShowMessages = false;
        p->Title->PageType = type;
        p->Title->SetCrawlTop(crawlTop);
        p->Title->SetCrawlBottom(crawlBottom);
        return p;
    }

    TPlayerRequest request(TPlayerKind kind)
    {
        TPlayerRequest r;
        r.Kind = kind;
        r.Owner = &owner_;
        r.FileName = QStringLiteral("/pages/news.pgw");
        r.Speed = kind == TPlayerKind::Roll ? 10 : 20;
        r.OnStartPlay = [this](TPlayerWindow* p) { started_.push_back(p); };
        r.OnEndPlay = [this](QWidget* owner) { ended_.push_back(owner); };
        return r;
    }

    QWidget owner_;
    std::unique_ptr<TMemoryLayer> layer_;
    std::vector<TPlayerWindow*> started_;
    std::vector<QWidget*> ended_;
    static inline int counter_ = 0;
};

} // namespace

TEST_F(RunScrollTest, StartedPlayersAskForTheLayerAndEndByThemselves)
{
    LayerReader consumer(*layer_);
    for (auto [kind, dir, type] : {std::tuple {TPlayerKind::Roll, ScrollStrip::Direction::Up, std::uint8_t(1)},
             std::tuple {TPlayerKind::Crawl, ScrollStrip::Direction::Left, std::uint8_t(2)}}) {
        SCOPED_TRACE(PlayerKindName(kind).toStdString());
        started_.clear();
        ended_.clear();
        auto* player = new TRunScroll(dir, request(kind), *layer_, page(type));
        EXPECT_EQ(player->Kind(), kind);
        EXPECT_TRUE(started_.empty()) << "the layer is asked for from the event loop, after the take returns";
        ASSERT_TRUE(waitFor([&] { return !isOpen(player); }, 30000));
        ASSERT_EQ(started_.size(), 1u);
        EXPECT_EQ(started_.front(), player);
        ASSERT_EQ(ended_.size(), 1u);
        EXPECT_EQ(ended_.front(), &owner_);
        EXPECT_EQ(layer_->GetOnAir(), 0);
    }
}

TEST_F(RunScrollTest, ClosingAHeldPlayerEndsItOnce)
{
    LayerReader consumer(*layer_);
    TPlayerRequest r = request(TPlayerKind::Roll);
    r.HeldAtStart = true;
    auto* player = new TRunScroll(ScrollStrip::Direction::Up, r, *layer_, page(1));
    EXPECT_TRUE(player->IsHeld());
    EXPECT_EQ(player->btStop->text(), QStringLiteral("Move (F8)"));
    ASSERT_TRUE(waitFor([&] { return consumer.firstProbes().size() >= 3; }));
    EXPECT_EQ(layer_->GetOnAir(), 1) << "a held player keeps the layer on air";
    EXPECT_TRUE(started_.empty());

    player->StartHeld();
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_FALSE(player->IsHeld());
    EXPECT_EQ(player->btStop->text(), QStringLiteral("Stop (F8)"));

    player->Close();
    player->Close();
    ASSERT_TRUE(waitFor([&] { return !isOpen(player); }));
    EXPECT_EQ(ended_.size(), 1u);
    EXPECT_EQ(layer_->GetOnAir(), 0);
    ASSERT_TRUE(waitFor([&] { return !consumer.firstProbes().empty() && consumer.firstProbes().back() == 0; }))
        << "the last frame is empty";
}

TEST_F(RunScrollTest, ACrawlBandOutsideThePictureIsReportedAndEndsThePlayer)
{
    const std::uint8_t written = layer_->GetWriteIndex();
    auto* player = new TRunScroll(ScrollStrip::Direction::Left, request(TPlayerKind::Crawl), *layer_,
        page(2, 700, 800));
    ASSERT_TRUE(waitFor([&] { return !isOpen(player); }));
    EXPECT_EQ(ended_.size(), 1u) << "the panel's on-air mark is cleared";
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(layer_->GetOnAir(), 0);
    EXPECT_EQ(layer_->GetWriteIndex(), written) << "nothing was written";
    const auto boxes = TMessageForm::openForms();
    bool told = false;
    for (TMessageForm* box : boxes) {
        told = told || box->text().contains(QStringLiteral("crawl band"));
        box->answer(mrOk);
    }
    EXPECT_TRUE(told);
}

TEST_F(RunScrollTest, TheRegisteredCreatorsOpenPlayersOnOpenLayersOnly)
{
    RegisterScrollPlayers();
    LayerReader consumer(*layer_);
    OutputLayers[2] = std::move(layer_);
    OutputLayers[3].reset();
    TPlayerRequest r = request(TPlayerKind::Crawl);
    r.Layer = 2;
    r.FileName = QStringLiteral("/no/such/page.pgw");   // an unreadable page plays as an empty one
    QString error;
    TPlayerWindow* player = OpenPlayer(r, &error);
    ASSERT_NE(player, nullptr) << error.toStdString();
    EXPECT_EQ(player->Layer(), 2);
    EXPECT_TRUE(waitFor([&] { return !isOpen(player); }, 30000));
    EXPECT_EQ(ended_.size(), 1u);

    r.Kind = TPlayerKind::Roll;
    r.Layer = 3;
    EXPECT_EQ(OpenPlayer(r, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    layer_ = std::move(OutputLayers[2]);
    RegisterPlayerCreator(TPlayerKind::Roll, {});
    RegisterPlayerCreator(TPlayerKind::Crawl, {});
}

// A player must not open over the program's panels and buttons: the first one goes beside the
// main window; once the operator has moved one, the next of its kind opens where it was left.
TEST_F(RunScrollTest, APlayerOpensBesideTheMainWindowAndThenWhereTheOperatorLeftOne)
{
    ombrix::test::freshConfigDir(); // no place kept from before
    ombrix::test::PlacesKept kept;  // as on a desktop: the operator's place is stored
    RegisterScrollPlayers();
    LayerReader consumer(*layer_);
    OutputLayers[2] = std::move(layer_);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QMainWindow main;
    main.setGeometry(screen.left(), screen.top(), screen.width() / 2, screen.height() - 40);
    main.show();
    TPlayerRequest r = request(TPlayerKind::Crawl);
    r.Layer = 2;
    r.HeldAtStart = true; // it stays until it is closed
    r.FileName = QStringLiteral("/no/such/page.pgw");
    const auto open = [&]() -> QWidget* {
        QString error;
        TPlayerWindow* player = OpenPlayer(r, &error);
        EXPECT_NE(player, nullptr) << error.toStdString();
        return dynamic_cast<QWidget*>(player);
    };
    const auto close = [&](QWidget* window) {
        auto* player = dynamic_cast<TPlayerWindow*>(window);
        player->Close();
        return waitFor([&] { return !isOpen(player); });
    };

    QWidget* first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->frameGeometry().intersects(main.frameGeometry()))
        << "opened at " << first->x() << "," << first->y() << " over the main window";
    EXPECT_TRUE(screen.contains(first->frameGeometry()));
    const QSize outer = first->frameGeometry().size();
    ASSERT_TRUE(close(first));

    // The room beside the main window is only just as wide as the player's outer frame: the place
    // is reckoned before the frame is known, so the window must still come out whole and beside.
    main.setGeometry(screen.left(), screen.top(), screen.width() - outer.width() - 2 - (main.frameGeometry().width() - main.width()),
        screen.height() - 40);
    for (int i = 0; i < 4; ++i) {
        QWidget* player = open();
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(screen.contains(player->frameGeometry()))
            << "outer frame " << player->frameGeometry().x() << "," << player->frameGeometry().y() << " "
            << player->frameGeometry().width() << "x" << player->frameGeometry().height();
        EXPECT_FALSE(player->frameGeometry().intersects(main.frameGeometry()));
        ASSERT_TRUE(close(player));
    }
    main.setGeometry(screen.left(), screen.top(), screen.width() / 2, screen.height() - 40);
    first = open();
    ASSERT_NE(first, nullptr);

    // The operator drags it onto the main window's lower right corner, where it covers nothing
    // that matters to this show, and closes it.
    const QPoint chosen(screen.left() + screen.width() / 2 - first->width() - 10, screen.top() + 30);
    first->move(chosen);
    ASSERT_TRUE(close(first));
    QWidget* second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pos(), chosen);
    ASSERT_TRUE(close(second));

    layer_ = std::move(OutputLayers[2]);
    RegisterPlayerCreator(TPlayerKind::Roll, {});
    RegisterPlayerCreator(TPlayerKind::Crawl, {});
}

TEST_F(RunScrollTest, TheEditorsPlayerPlaysAPrivateCopyFromTheRollOffset)
{
    auto source = page(1);
    source->Title->SetRollOffset(1234);
    source->Title->SetSpeed(7);
    const auto copy = CopyPageForPlayer(*source, *layer_, ScrollStrip::Direction::Up);
    ASSERT_TRUE(copy);
    ASSERT_NE(copy->Title.get(), source->Title.get());
    EXPECT_EQ(copy->Title->PageType, 1);
    EXPECT_EQ(copy->Title->RollOffset(), 1234);
    EXPECT_EQ(copy->Title->Speed(), 7);
    copy->Title->SetRollOffset(0);
    EXPECT_EQ(source->Title->RollOffset(), 1234) << "playing never moves the editor's page";
}
