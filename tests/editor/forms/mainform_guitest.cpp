// The main window's safe area: dragging one edge moves the opposite one too and the margins are
// written to the settings key at once.
#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/canvas/TRubberbandLayer.h"
#include "editor/forms/TForm1.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(MainForm, SafeAreaDragIsSymmetricAndStoredAtOnce)
{
    ombrix::test::freshConfigDir();
    TForm1 form(nullptr);     // no output layer: a 720 x 576 page
    form.LoadSettings(ParseEditorCommandLine({}));
    TRubberbandLayer* frame = form.SafeAreaFrame();
    ASSERT_EQ(frame->Location, QRectF(QPointF(20, 20), QPointF(699, 555)));

    const QRectF start = frame->Location;
    frame->Drag(canvas::DragRight, start, QPointF(10, 0));
    EXPECT_EQ(frame->Location, QRectF(QPointF(10, 20), QPointF(709, 555)));
    EXPECT_EQ(form.SafeX(), 10);
    EXPECT_EQ(form.SafeY(), 20);
    EXPECT_FALSE(form.Caret()->Visible);
    const ombrix::RegistryKey key(QString::fromLatin1(EditorSettings::Key));
    EXPECT_EQ(key.readInteger("SafeX"), 10);

    // Shrinking past the centre stops at the smallest frame round the old centre.
    frame->Drag(canvas::DragBottom | canvas::DragRight, frame->Location, QPointF(-5000, -5000));
    EXPECT_GE(frame->Location.width(), 4.0);
    EXPECT_GE(frame->Location.height(), 4.0);
    EXPECT_LE(form.SafeX(), 357);

    // Without an output layer a cut does nothing and leaves the caret as it was.
    form.Caret()->Visible = true;
    form.CutExecute();
    EXPECT_TRUE(form.Caret()->Visible);
}

} // namespace
