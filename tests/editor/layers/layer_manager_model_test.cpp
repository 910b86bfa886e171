// The "Objects" list: rows front to back, which tool buttons act, the hooks it reports through,
// and captions by object kind.
#include "editor/layers/TLayerManagerModel.h"
#include "page/model/TGrafika.h"

#include <gtest/gtest.h>

namespace {

struct Page {
    TLayerCollection layers;
    TPlainBitmapLayer* text = layers.Add<TPlainBitmapLayer>();   // a view layer: no row
    TGrafika* back = add(gkClock);
    TGrafika* middle = add(gkPicture, "/media/logos/station.png");
    TGrafika* front = add(gkLegacyRectangle);

    TGrafika* add(std::uint16_t kind, const QByteArray& file = {})
    {
        auto* object = layers.Add<TGrafika>();
        object->SetKind(kind);
        object->FileName = file;
        return object;
    }
};

struct Recorder {
    std::vector<std::string> events;
    void wire(TLayerManagerModel& model, TLayerCollection& layers)
    {
        model.OnSelect = [this](int row) { events.push_back("select " + std::to_string(row)); };
        model.OnMoveUp = [this](TGrafika* object) {
            events.push_back("up");
            object->SetIndex(object->Index() + 1);
        };
        model.OnMoveDown = [this](TGrafika*) { events.push_back("down"); };
        model.OnDelete = [this, &layers](TGrafika* object) {
            events.push_back("delete");
            layers.Delete(object);
        };
        model.OnVisibilityChanged = [this](TGrafika*) { events.push_back("visibility"); };
    }
};

TEST(LayerManager, RowsFrontToBackAndButtonsByPlace)
{
    TLayerManagerModel model;
    EXPECT_TRUE(model.Rows().empty());
    EXPECT_FALSE(model.ButtonStates().Properties);

    Page page;
    model.SetLayers(&page.layers);
    ASSERT_EQ(model.Rows().size(), 3u);
    EXPECT_EQ(model.Rows()[0].Grafika, page.front);
    EXPECT_EQ(model.Rows()[2].Grafika, page.back);
    EXPECT_EQ(model.Rows()[0].Caption, "Rectangle");
    EXPECT_EQ(model.Rows()[1].Caption, "Bitmap : station.png");
    EXPECT_EQ(model.Rows()[1].Hint, "/media/logos/station.png");
    EXPECT_EQ(model.Rows()[2].Caption, "Clock");

    const struct {
        TGrafika* object;
        bool up, down;
    } places[] = {{page.front, false, true}, {page.middle, true, true}, {page.back, true, false}};
    for (const auto& p : places) {
        model.SelectObjectRow(p.object);
        EXPECT_EQ(model.ButtonStates().Up, p.up);
        EXPECT_EQ(model.ButtonStates().Down, p.down);
        EXPECT_TRUE(model.ButtonStates().Delete);
    }
    // A video that stays on top never goes down, wherever it stands.
    page.middle->SetKind(gkVideo);
    page.middle->SetStayOnTop(true);
    model.SelectObjectRow(page.middle);
    EXPECT_FALSE(model.ButtonStates().Down);
    // An object without a row leaves nothing selected.
    model.SelectObjectRow(nullptr);
    EXPECT_EQ(model.Selected(), -1);
    EXPECT_FALSE(model.ButtonStates().Properties);

    // A single object: options and delete, but no moves.
    TLayerCollection single;
    single.Add<TGrafika>()->SetKind(gkClock);
    model.SetLayers(&single);
    model.SelectRow(0);
    EXPECT_TRUE(model.ButtonStates().Properties);
    EXPECT_FALSE(model.ButtonStates().Up);
    EXPECT_FALSE(model.ButtonStates().Down);
}

TEST(LayerManager, ActionsReportThroughTheHooks)
{
    Page page;
    TLayerManagerModel model;
    Recorder recorder;
    recorder.wire(model, page.layers);
    model.SetLayers(&page.layers);

    model.SelectObjectRow(page.middle);
    model.SelectObjectRow(page.middle);      // already selected: no second event
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"select 1"}));

    // Up: the rows follow the collection's new order and the object stays selected.
    recorder.events.clear();
    model.MoveUp();
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"up", "select 0"}));
    EXPECT_EQ(model.Rows()[0].Grafika, page.middle);
    EXPECT_EQ(model.Selected(), 0);
    EXPECT_FALSE(model.ButtonStates().Up);

    // The eye twice: the same visibility again, two reports.
    recorder.events.clear();
    model.ToggleVisible(2);
    EXPECT_FALSE(page.back->Visible);
    model.ToggleVisible(2);
    EXPECT_TRUE(page.back->Visible);
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"visibility", "visibility"}));
    model.ToggleVisible(7);                   // no such row: nothing

    // Delete asks first; a no changes nothing.
    recorder.events.clear();
    model.Delete([] { return false; });
    EXPECT_EQ(model.Rows().size(), 3u);
    EXPECT_TRUE(recorder.events.empty());
    model.Delete([] { return true; });
    EXPECT_EQ(recorder.events, (std::vector<std::string> {"delete"}));
    ASSERT_EQ(model.Rows().size(), 2u);
    EXPECT_EQ(model.RowOf(page.front), 0);
    EXPECT_EQ(model.Selected(), -1);
}

} // namespace
