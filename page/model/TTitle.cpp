/*
 * Sets up a page's layered image and keeps its objects in it. The constructor adds five full-size
 * fixed layers. Each page object is a TGrafika layer in the same collection, so the collection
 * order is the object order that Objects() reads back through dynamic_cast. Insert methods create
 * an object with newObject, usually move it just below TextLayer, then set its bounds and content.
 * ArrangeLayers puts the fixed layers back around the objects. Clear and the destructor take this
 * page's layers out of the image. The queries scan objects back to front, and the field setters
 * push name/property/value tables into field objects.
 */
#include "page/model/TTitle.h"

#include "medialib/text/GlyphDrawing.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/fields/SourceKindTable.h"
#include "page/model/PageContent.h"
#include "page/objects/TClock.h"
#include "page/objects/TRoundedRectangle.h"
#include "page/objects/TVideo.h"
#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

QSize DefaultMeasureChar(const TNewFontDialog& Style, char16_t Char, bool Narrow)
{
    // Real font metrics are used only when the running application is a QGuiApplication;
    // qobject_cast gives null for a plain QCoreApplication or when there is no application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const TCharMetrics m = MeasureStyledChar(Style, QChar(Char), Narrow);
        return QSize(std::max(1, m.Width), std::max(1, m.Height));
    }
    // No font system (a headless tool): an estimate from the font size keeps layouts usable.
    int height = std::abs(Style.Font().Height()) * 23 / 20;
    // Example: a font height of -20 gives 20*23/20 = 23 rows and a width of 11.5, which rounds to
    // 12; narrow gives 11.5*0.703125 = 8.09, which rounds to 8. The integer division truncates, so
    // height 19 gives 21.
    const double width = height / 2.0;
    // Border and shadow add to the height only; the width stays half the unpadded height.
    if (Style.Attributes().testFlag(TAtributas::Border))
        height += 2 * Style.BorderSize();
    if (Style.Attributes() & (TAtributas::Shadow | TAtributas::Block))
        height += Style.ShadowSize();
    const int w = int(std::lround(Narrow ? width * 0.703125 : width));
    return QSize(std::max(1, w), std::max(1, height));
}

TTitle::TTitle(TMemoryLayer* Layer, TNewFontDialog* Dialog, TLayeredImage* Image)
{
    // With no layer given, the page draws to the first entry of OutputLayers and its layer number
    // is 0.
    OutputLayer = Layer ? Layer : OutputLayers[0].get();
    LayerNumber = Layer ? Layer->Number() : 0;

    OwnsImage = Image == nullptr;
    Image32 = Image ? Image : new TLayeredImage;
    // The image is sized before the layers are made, so each fixed layer's location and bitmap
    // take the output size.
    Image32->SetSize(OutputWidth(), OutputHeight());
    Image32->Scale = 1.0;
    const int w = Image32->Width();
    const int h = Image32->Height();
    // Each Add puts its layer at the front, so this array order becomes the back-to-front order. A
    // caller-supplied image that already has layers gets these in front of them.
    TBitmapLayer** fixed[] = {&FirstLayer, &VideoLayer, &ScreenLayer, &TextLayer, &RaidesLayer};
    for (TBitmapLayer** layer : fixed) {
        *layer = Image32->Layers.Add<TPlainBitmapLayer>();
        (*layer)->Location = QRectF(0, 0, w, h);
        (*layer)->Scaled = true;
        (*layer)->MouseEvents = false;
        (*layer)->Bitmap().SetSize(w, h);
        (*layer)->Bitmap().Clear(0);
        (*layer)->Bitmap().SetDrawMode(layer == fixed[0] ? DrawMode::Opaque : DrawMode::Blend);
        (*layer)->Visible = true;
    }

    OwnsFontDialog = Dialog == nullptr;
    FontDialog = Dialog ? Dialog : new TNewFontDialog;
}

TTitle::~TTitle()
{
    // Clear first removes the objects and letters. The fixed layers then go front to back, and the
    // image and dialog are freed only when the constructor created them.
    Clear();
    for (TBitmapLayer* layer : {RaidesLayer, TextLayer, ScreenLayer, VideoLayer, FirstLayer})
        Image32->Layers.Delete(layer);
    if (OwnsImage)
        delete Image32;
    if (OwnsFontDialog)
        delete FontDialog;
}

void TTitle::Clear()
{
    ScreenLayer->Bitmap().Clear(0);
    TopFonas.SetValue(0);
    BottomFonas.SetValue(0);
    TextLayer->Bitmap().Clear(0);
    RaidesLayer->Bitmap().Clear(0);

    crawlOffset_ = 0;
    rollOffset_ = 0;
    crawlTop_ = -1;
    crawlBottom_ = -1;
    SoundEnabled = false;
    SoundFile.clear();
    SoundLoop = false;

    // Objects() is a copy taken before any deletion, so removing layers does not disturb the list
    // being walked. Deleting frontmost first inside one Begin/EndUpdate pair lets a view repaint
    // once.
    freeLetters();
    Image32->BeginUpdate();
    const QList<TGrafika*> objects = Objects();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        Image32->Layers.Delete(*it);
    Image32->EndUpdate();

    // With no objects left this only restores the order of the five fixed layers.
    ArrangeLayers();
    Modified = false;
}

void TTitle::SetWideScreen(bool Flag)
{
    // The flag is stored for objects made later by newObject and also pushed to every existing
    // object.
    wideScreen_ = Flag;
    for (TGrafika* object : Objects())
        object->SetWideScreen(Flag);
}

void TTitle::moveObjects(int dx, int dy)
{
    for (TGrafika* object : Objects())
        object->SetBounds(object->Bounds().translated(dx, dy), false);
}

void TTitle::SetCrawlOffset(std::int32_t X)
{
    // Objects are kept in scrolled coordinates, so raising the offset by d moves every object by
    // -d; for example 0 to 100 moves each object 100 left. Letters are not moved. This setter does
    // not mark the page modified.
    if (X == crawlOffset_)
        return;
    moveObjects(crawlOffset_ - X, 0);
    crawlOffset_ = X;
}

void TTitle::SetRollOffset(std::int32_t Y)
{
    if (Y == rollOffset_)
        return;
    moveObjects(0, rollOffset_ - Y);
    rollOffset_ = Y;
}

void TTitle::SetSpeed(std::uint8_t S)
{
    // Modified is raised only on a real change, but the value is stored either way.
    if (S != speed_)
        Modified = true;
    speed_ = S;
}

void TTitle::SetCrawlTop(std::int32_t Y)
{
    if (Y != crawlTop_)
        Modified = true;
    crawlTop_ = Y;
}

void TTitle::SetCrawlBottom(std::int32_t Y)
{
    if (Y != crawlBottom_)
        Modified = true;
    crawlBottom_ = Y;
}

QList<TGrafika*> TTitle::Objects() const
{
    QList<TGrafika*> list;
    const TLayerCollection& layers = Image32->Layers;
    for (int i = 0; i < layers.Count(); ++i)
        if (auto* object = dynamic_cast<TGrafika*>(layers.Items(i)))
            list.append(object);
    return list;
}

int TTitle::ObjectCount() const
{
    return int(Objects().size());
}

TGrafika* TTitle::newObject(std::uint16_t kind, bool applyWideScreen)
{
    // The new object starts at the front of the collection; callers move it afterwards.
    auto* object = Image32->Layers.Add<TGrafika>();
    if (applyWideScreen)
        object->SetWideScreen(wideScreen_);
    object->SetKind(kind);
    object->OnMouseDown = OnObjectMouseDown;
    // Mouse events are on only when a handler is set, so an unset handler leaves the object out of
    // hit-testing.
    object->MouseEvents = bool(OnObjectMouseDown);
    object->Scaled = true;
    object->Bitmap().SetDrawMode(DrawMode::Blend);
    object->Bitmap().Clear(0);
    return object;
}

void TTitle::placeBelowText(TGrafika* object)
{
    // Example: with fixed layers at 0..4 (TextLayer at 3) and a new object at 5, the object moves
    // to 3 and TextLayer and RaidesLayer end at 4 and 5, just above it.
    object->SetIndex(TextLayer->Index());
}

void TTitle::DeleteObject(TGrafika* Object)
{
    Image32->Layers.Delete(Object);
}

static QRect sortedRect(QRect r)
{
    // The rectangle is taken apart into its inclusive right and bottom edges and rebuilt from two
    // corner points, so the inclusive extent is kept.
    int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    SortPair(l, rr);
    SortPair(t, b);
    return QRect(QPoint(l, t), QPoint(rr, b));
}

TGrafika* TTitle::InsertShape(QRect Rect, const TNewFontDialog* Style)
{
    Rect = sortedRect(Rect);
    Modified = true;
    TGrafika* object = newObject(gkRoundedRectangle, true);
    placeBelowText(object);
    object->SetBounds(Rect);
    object->SetDefaultContent();
    if (Style) {
        const std::uint32_t top = Style->ColorBackgroundT().GetColor32();
        const std::uint32_t bottom = Style->ColorBackgroundB().GetColor32();
        // When either background colour has a non-zero alpha, both go to the rectangle. When both
        // alphas are 0, they go to Param1/Param2 with the top byte set; for example 0x00336699 is
        // stored as 0xFF336699.
        if (Style->ColorBackgroundT().Alpha() != 0 || Style->ColorBackgroundB().Alpha() != 0) {
            object->Rectangle()->SetColour1(top);
            object->Rectangle()->SetColour2(bottom);
        } else {
            object->Param1 = std::int32_t(top | 0xFF000000u);
            object->Param2 = std::int32_t(bottom | 0xFF000000u);
        }
    }
    object->FileName.clear();
    object->SetLoop(false);
    return object;
}

TGrafika* TTitle::InsertField(QRect Rect, const TNewFontDialog* Style)
{
    Rect = sortedRect(Rect);
    Modified = true;
    // Unlike the other inserts, a field is not moved below the text and takes mouse events even
    // without a handler. It stays frontmost until ArrangeLayers brings the text layers over it.
    TGrafika* object = newObject(gkField, true);
    object->Visible = true;
    object->MouseEvents = true;
    object->SetBounds(Rect);
    object->FileName.clear();
    object->SetContentBody(DefaultFieldBody(Style));
    return object;
}

TGrafika* TTitle::InsertPicture(QPoint Point, const QByteArray& FileName)
{
    TGrafika* object = newObject(gkPicture, true);
    object->Visible = true;
    placeBelowText(object);
    // An 11 by 11 box, with inclusive corners 10 apart, holds the position until ChangePicture
    // sizes it to the picture.
    object->SetBounds(QRect(Point, Point + QPoint(10, 10)));
    object->Param1 = 0;
    object->Param2 = 0;
    return ChangePicture(object, FileName, true);
}

// Size of a picture file as it will be drawn, read by the same loader that paints it (so a TGA
// without a footer or with run-length packets has its own size); a file that cannot be read has
// the size of the failure picture that stands in for it in the editor.
static QSize pictureSize(const QByteArray& storedName, bool narrow)
{
    TBitmap32 picture;
    LoadPictureWithMatte(-1, -1, ombrix::storedToUnicode(storedName), narrow, picture);
    return QSize(picture.Width(), picture.Height());
}

TGrafika* TTitle::ChangePicture(TGrafika* Object, const QByteArray& FileName, bool Resize)
{
    Modified = true;
    Object->FileName = FileName;
    if (Resize) {
        // Resizing keeps the top-left corner and makes the bounds the picture's size. Example:
        // 320x240 at (100,50) gives (100,50)-(419,289). An empty or invalid size leaves the bounds
        // as they were. Without Resize only the file name changes.
        Object->SetPictureFit(0);
        const QSize size = pictureSize(FileName, Object->GetAnamorphic());
        if (size.isValid() && !size.isEmpty()) {
            const QRect b = Object->Bounds();
            Object->SetBounds(QRect(b.topLeft(), QPoint(b.left() + size.width() - 1, b.top() + size.height() - 1)));
        }
        Object->Bitmap().Clear(0);
    }
    return Object;
}

TGrafika* TTitle::InsertVideo(QPoint Point, const QByteArray& FileName)
{
    TGrafika* object = newObject(gkVideo, true);
    placeBelowText(object);
    object->Param1 = 0;
    object->Param2 = 12 << 16;
    object->FileName = FileName;
    object->SetOpaque(false);
    object->SetStayOnTop(false);
    object->SetLoopToEnd(false);
    object->SetLoop(false);
    object->SetBounds(QRect(Point, Point + QPoint(10, 10)));
    // The 11 by 11 box stays when the frame size cannot be had. Example: a 720x576 frame at (0,0)
    // gives (0,0)-(719,575).
    const QSize size = TVideo::FrameSize(FileName, wideScreen_);
    if (size.isValid() && !size.isEmpty())
        object->SetBounds(QRect(Point, Point + QPoint(size.width() - 1, size.height() - 1)));
    return object;
}

TGrafika* TTitle::InsertClock(QRect Rect, const TClock* Clock)
{
    Rect = sortedRect(Rect);
    TGrafika* object = newObject(gkClock, true);
    placeBelowText(object);
    object->SetBounds(Rect);
    // The object owns its own TClock; the given one is only copied.
    auto clock = std::make_unique<TClock>();
    if (Clock)
        clock->Assign(*Clock);
    object->SetClock(std::move(clock));
    object->Param1 = 0;
    object->Param2 = 0;
    return object;
}

void TTitle::ArrangeLayers()
{
    // Sending three layers to the back in reverse order leaves FirstLayer, VideoLayer and
    // ScreenLayer at indexes 0, 1 and 2. TextLayer and then RaidesLayer go to the front, with the
    // objects between them.
    ScreenLayer->SendToBack();
    VideoLayer->SendToBack();
    FirstLayer->SendToBack();
    TextLayer->BringToFront();
    RaidesLayer->BringToFront();
    // Stay-on-top videos go above the text, in the order they are found.
    for (bool moved = true; moved;) {
        moved = false;
        // The scan starts at 3, past the three back layers, and stops at TextLayer. A video
        // brought to the front lands above RaidesLayer, so each video is moved once. The scan
        // restarts after each move because the indexes shift; the videos keep their relative
        // order.
        for (int i = 3; i < TextLayer->Index(); ++i) {
            auto* object = dynamic_cast<TGrafika*>(Image32->Layers.Items(i));
            if (object && object->Kind() == gkVideo && object->GetStayOnTop()) {
                object->BringToFront();
                moved = true;
                break;
            }
        }
    }
}

TGrafika* TTitle::ISVideo() const
{
    // Each IS query returns the first match in back-to-front order, or null.
    for (TGrafika* o : Objects())
        if (o->Kind() == gkVideo)
            return o;
    return nullptr;
}

TGrafika* TTitle::ISVideoVisible() const
{
    for (TGrafika* o : Objects())
        if (o->Kind() == gkVideo && o->Visible)
            return o;
    return nullptr;
}

TGrafika* TTitle::ISField() const
{
    for (TGrafika* o : Objects())
        if (o->Kind() == gkField)
            return o;
    return nullptr;
}

namespace {
const SourceKind::Entry& sourceKind(const FieldType& field)
{
    return SourceKind::Classify(field.Source);
}
} // namespace

TGrafika* TTitle::ISClock() const
{
    for (TGrafika* o : Objects()) {
        if (o->Kind() == gkClock)
            return o;
        // A field counts as a clock when its source is classified as a time mask. Whichever of the
        // two comes first, back to front, is returned.
        if (o->Kind() == gkField && o->Field() && sourceKind(*o->Field()).Kind == SourceKind::Kind::TimeMask)
            return o;
    }
    return nullptr;
}

namespace {
// The questions read the field the page will draw; a body the field could not read is carried
// only to be written back and takes part in none of them.
template <typename Test> bool anyField(const QList<TGrafika*>& objects, Test test)
{
    for (TGrafika* o : objects)
        if (o->Kind() == gkField && o->Field() && test(*o->Field()))
            return true;
    return false;
}
} // namespace

bool TTitle::ISFieldCrawl() const
{
    return anyField(Objects(), [](const FieldType& f) { return (f.Mode & 0x80) != 0; });
}

bool TTitle::ISFieldRoll() const
{
    return anyField(Objects(), [](const FieldType& f) { return f.Motion() == FieldType::MotionRoll; });
}

bool TTitle::ISFieldTime() const
{
    return anyField(Objects(), [](const FieldType& f) { return sourceKind(f).Reader == SourceKind::Reader::Clock; });
}

bool TTitle::ISNetworkData() const
{
    return anyField(Objects(), [](const FieldType& f) { return sourceKind(f).Kind == SourceKind::Kind::Feed; });
}

bool TTitle::ISFieldHTML() const
{
    return anyField(Objects(), [](const FieldType& f) { return sourceKind(f).Kind == SourceKind::Kind::Web; });
}

bool TTitle::ISTransition() const
{
    return anyField(Objects(), [](const FieldType& f) {
        // A text or numeric field below the roll mode counts when it has any of these: an in
        // effect other than "Cut", an out effect other than "Off", a ShowTime below the int32
        // maximum, or a positive StartTime. A field with Cut, Off, the maximum show time and start
        // 0 does not count.
        return f.Mode < FieldType::ModeRoll && (f.Type() == FieldType::ftText || f.Type() == FieldType::ftNumeric) &&
               (f.InEffect != "Cut" || f.OutEffect != "Off" || f.ShowTime < std::numeric_limits<std::int32_t>::max() ||
                f.StartTime > 0);
    });
}

bool TTitle::SetFieldProperty(const QString& Name, const QString& Property, const QString& Value)
{
    enum class What { Picture, PictureValue, Text, Source };
    What what;
    // The property is matched once before the loop; an unknown name returns false and touches no
    // field.
    if (Property.compare(QLatin1String("picture"), Qt::CaseInsensitive) == 0)
        what = What::Picture;
    else if (Property.compare(QLatin1String("picturevalue"), Qt::CaseInsensitive) == 0)
        what = What::PictureValue;
    else if (Property.compare(QLatin1String("textvalue"), Qt::CaseInsensitive) == 0)
        what = What::Text;
    else if (Property.compare(QLatin1String("source"), Qt::CaseInsensitive) == 0)
        what = What::Source;
    else
        return false;
    // Sources and picture names are stored by the stored-name rule; the text is Unicode.
    const QByteArray stored = ombrix::unicodeToStored(Value);
    bool changed = false;
    for (TGrafika* o : Objects()) {
        // Every field whose name matches is updated, not only the first. Field names are converted
        // from ANSI before the case-insensitive compare.
        FieldType* f = o->Kind() == gkField ? o->Field() : nullptr;
        if (!f || ombrix::ansiToUnicode(f->Name).compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        switch (what) {
        case What::Picture:
            if (f->PictureSource != stored) {
                f->PictureSource = stored;
                changed = true;
            }
            break;
        case What::PictureValue:
            if (f->PictureValue != stored) {
                // Only the picture value goes through a setter; the picture source and source are
                // assigned directly.
                f->SetPictureValue(stored);
                changed = true;
            }
            break;
        case What::Text:
            if (f->GetText() != Value) {
                f->SetText(Value);
                changed = true;
            }
            break;
        case What::Source:
            if (f->Source != stored) {
                f->Source = stored;
                changed = true;
            }
            break;
        }
    }
    return changed;
}

bool TTitle::UpdateFieldsFromGrid(const QList<QStringList>& Grid)
{
    bool changed = false;
    // Row 0 is skipped as the header.
    for (qsizetype r = 1; r < Grid.size(); ++r) {
        const QStringList& row = Grid[r];
        const auto cell = [&row](qsizetype c) { return c < row.size() ? row[c] : QString(); };
        // SetFieldProperty is called before the || so that every row is applied even after one has
        // changed something. A row {"Score","textvalue"} sets Score's text to empty, and a row
        // with no property changes nothing.
        changed = SetFieldProperty(cell(0), cell(1), cell(2)) || changed;
    }
    return changed;
}
