/*
 * Edits a clock's hands, marks, face, colours and sound on a private TClock, Clock, which starts
 * as a copy of the target when one is given. Two TClockEditBox canvases show the selected hand or
 * mark set as points measured from the centre Mid. Dragging a handle moves those points, and
 * dropping it writes them back into Clock as byte distances. Controls write into Clock and call
 * SetModified, and the clock's OnChange enables Save and redraws the preview. loading_ stops those
 * writes while UpdateControls or a file load sets the controls from Clock. Accepting copies Clock
 * into the target but keeps the target's own centre.
 */
#include "page/dialogs/TClockForm.h"

#include "medialib/media/MediaGraph.h"
#include "medialib/pictures/PictureLoader.h"
#include "medialib/settings/DialogFolders.h"
#include "medialib/media/TAudioGraph.h"
#include "medialib/media/TAudioSource.h"
#include "medialib/media/TAudioThread.h"
#include "medialib/forms/TColorForm.h"
#include "medialib/forms/TFrame1.h"
#include "medialib/forms/TMessageForm.h"
#include "page/objects/TClock.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The edit canvases are 511 pixels square and every shape distance is measured from Mid. For
// example, a hand of Length 100 has its tip at y = 156.
constexpr int BoxSize = 511;
constexpr int Mid = 256;
constexpr int PreviewSize = 200;
// Message numbers that the audio graph and the audio thread post back; event() tells them apart by
// these.
constexpr int AudioTestMessage = MediaMessages::WM_APP + 202;
constexpr int AudioThreadMessage = MediaMessages::WM_APP + 200;

// The streaming audio layer the "StreamLabs" device plays from.
constexpr int StreamingAudioLayer = 0;

// Keeps only the low 8 bits, so 300 becomes 44 and -1 becomes 255. Callers limit values beforehand
// where this wrap matters.
std::uint8_t byteOf(int value)
{
    return static_cast<std::uint8_t>(value & 0xff);
}

// Turns a fraction of a day into "HH:mm:ss", wrapping at a full day. For example, 0.5 gives
// 43200000 ms, which is "12:00:00", and 1.0 gives "00:00:00".
QString timeText(double day)
{
    return QTime::fromMSecsSinceStartOfDay(int(std::lround(day * 86400000.0)) % 86400000)
        .toString(QStringLiteral("HH:mm:ss"));
}

double nowAsDay()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 86400000.0;
}

// Radio button ids are the item indexes, and the first item starts checked. The group is owned by
// owner rather than by the box, which only lays the buttons out.
QButtonGroup* radioGroup(QWidget* owner, QLayout* into, const QString& caption, const QStringList& items)
{
    auto* box = new QGroupBox(caption, owner);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(owner);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], box);
        layout->addWidget(button);
        group->addButton(button, i);
    }
    group->button(0)->setChecked(true);
    into->addWidget(box);
    return group;
}

// An id without a button does nothing; otherwise the button is checked while the group's signals
// are blocked.
void checkSilently(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id)) {
        QSignalBlocker block(group);
        button->setChecked(true);
    }
}

// A 16x16 checkerboard of 8-pixel squares that shows through transparent parts of the preview. For
// example, pixel (9,2) gives (1 ^ 0) = 1 and is grey.
QImage patternTile()
{
    QImage tile(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            tile.setPixel(x, y, ((x / 8) ^ (y / 8)) ? 0xffc0c0c0 : 0xffffffff);
    return tile;
}

// Offers every format QImageReader reads, with *.tga added when the reader does not list it.
QString pictureFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    if (!patterns.contains(QStringLiteral("*.tga")))
        patterns << QStringLiteral("*.tga");
    return QStringLiteral("Pictures (%1)").arg(patterns.join(u' '));
}

// Colours as 0xAARRGGBB; PaletteColor splits each one into its channels.
const std::array<std::uint32_t, TClockForm::PaletteCount> PaletteValues = {
    0xffffffff, 0xff00ffff, 0xffff00ff, 0xff0000ff, 0xffffff00, 0xff00ff00, 0xffff0000,
    0xffc0c0c0, 0xff808080, 0xff008080, 0xff800080, 0xff000080, 0xff008000, 0x00000000,
};

} // namespace

// ---------------------------------------------------------------------------------------------

TClockEditBox::TClockEditBox(QWidget* parent, int size) : QWidget(parent)
{
    // Mouse tracking lets moves without a pressed button reach mouseMoveEvent, which sets the
    // resize cursor over a handle.
    setFixedSize(size, size);
    setMouseTracking(true);
}

// Linear search by tag; returns null when no handle has it.
TClockEditBox::Handle* TClockEditBox::handle(int tag)
{
    for (Handle& h : Handles)
        if (h.Tag == tag)
            return &h;
    return nullptr;
}

// The hit area is a 10x10 square from 3 pixels above and left of the point, so offsets -3..+6
// count. Hidden handles never hit, and 0 means none, so tags must be nonzero.
int TClockEditBox::handleAt(QPoint pos) const
{
    // Topmost first: the later handles are painted over the earlier ones.
    for (auto it = Handles.rbegin(); it != Handles.rend(); ++it)
        if (it->Shown && QRect(it->Point - QPoint(3, 3), QSize(10, 10)).contains(pos))
            return it->Tag;
    return 0;
}

// The owner paints the content through OnPaint, and the visible handles are drawn on top of it.
void TClockEditBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (OnPaint)
        OnPaint(painter);
    // During a drag no handles are drawn, so only the reshaped outline shows.
    if (dragTag_ != 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::blue, 1));
    painter.setBrush(Qt::yellow);
    for (const Handle& h : Handles)
        if (h.Shown)
            painter.drawEllipse(QRectF(h.Point.x() - 3 + 0.5, h.Point.y() - 3 + 0.5, 9, 9));
}

void TClockEditBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press away from any handle gives tag 0 and starts no drag.
    dragTag_ = handleAt(event->position().toPoint());
    if (dragTag_ != 0)
        update();
}

void TClockEditBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (dragTag_ == 0) {
        // With no drag running the move only sets the cursor. handle(tag) is found here because
        // the tag came from Handles.
        const int tag = handleAt(pos);
        if (tag == 0)
            unsetCursor();
        else
            setCursor(handle(tag)->Vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor);
        return;
    }
    // Reports the raw pointer position, which may lie outside the box; HandleDrag clamps it.
    if (OnDrag)
        OnDrag(dragTag_, pos.x(), pos.y());
}

void TClockEditBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || dragTag_ == 0)
        return;
    // The drag is ended before OnDrop, so the repaint after the drop draws the handles again.
    const int tag = dragTag_;
    dragTag_ = 0;
    if (OnDrop)
        OnDrop(tag);
    update();
}

// ---------------------------------------------------------------------------------------------

const TColor32& TClockForm::PaletteColor(int index)
{
    // Built once, on the first call. Each value is split as red = bits 16..23, green = 8..15, blue
    // = 0..7 and alpha = 24..31.
    static const auto colours = [] {
        auto result = std::make_unique<std::array<TColor32, PaletteCount>>();
        for (int i = 0; i < PaletteCount; ++i) {
            const std::uint32_t v = PaletteValues[std::size_t(i)];
            (*result)[std::size_t(i)].SetRGBA(byteOf(int(v >> 16)), byteOf(int(v >> 8)), byteOf(int(v)),
                byteOf(int(v >> 24)));
        }
        return result;
    }();
    // Out-of-range indexes are clamped, so -5 gives entry 0 and 99 gives the last entry.
    return (*colours)[std::size_t(std::clamp(index, 0, PaletteCount - 1))];
}

TClockForm::TClockForm(const QString& audioDevice, QWidget* parent, TClock* target)
    : QDialog(parent), Clock(std::make_unique<TClock>()), AudioDevice(audioDevice), target_(target)
{
    // The run's custom colours are saved, and the clock palette takes their place while the dialog
    // lives; the destructor puts them back.
    static_assert(PaletteCount == TColorForm::CustomColorCount);
    for (int i = 0; i < PaletteCount; ++i) {
        TColor32& custom = TColorForm::CustomColor(i);
        runCustomColours_[std::size_t(i)] = custom.GetValue();
        custom.SetValue(PaletteColor(i).GetValue());
    }
    setWindowTitle(QStringLiteral("Clock"));
    FormCreate();
    DeviceLabel->setText(QStringLiteral("Device : ") + audioDevice);
    // FormCreate has already shown a default clock. After the copy the controls and both canvases
    // are refreshed again, and the centre is moved to the preview's middle (100,100) so the
    // preview draws the clock inside its own square.
    if (target_) {
        Clock->Assign(*target_);
        Clock->CentreX = Clock->CentreY = PreviewSize / 2;
        UpdateControls();
        ShapeClick();
        PointsClick();
    }
}

TClockForm::~TClockForm()
{
    // The audio test is stopped before anything else is torn down.
    stopSoundTest();
    // What "Set" stored on a swatch belonged to the clock's palette and goes with it.
    for (int i = 0; i < PaletteCount; ++i)
        TColorForm::CustomColor(i).SetValue(runCustomColours_[std::size_t(i)]);
}

void TClockForm::FormCreate()
{
    auto* main = new QVBoxLayout(this);

    auto* tools = new QHBoxLayout;
    // Makes a toolbar button with its text under a standard style icon and appends it to the
    // toolbar row.
    auto tool = [this, tools](const QString& hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setToolTip(hint);
        b->setText(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tools->addWidget(b);
        return b;
    };
    btNew = tool(QStringLiteral("New"), QStyle::SP_FileIcon);
    btOpen = tool(QStringLiteral("Open"), QStyle::SP_DialogOpenButton);
    btSave = tool(QStringLiteral("Save"), QStyle::SP_DialogSaveButton);
    btSaveAs = tool(QStringLiteral("Save As"), QStyle::SP_DialogSaveButton);
    tools->addStretch();
    btExit = tool(QStringLiteral("Exit"), QStyle::SP_DialogCloseButton);
    btOk = tool(QStringLiteral("Ok"), QStyle::SP_DialogOkButton);
    main->addLayout(tools);

    auto* body = new QHBoxLayout;
    Pages = new QTabWidget(this);
    auto* handPage = new QWidget;
    auto* pointsPage = new QWidget;
    auto* attributePage = new QWidget;
    // Each page fills its background with the dialog's palette.
    for (QWidget* page : {handPage, pointsPage, attributePage}) {
        page->setAutoFillBackground(true);
        page->setPalette(palette());
    }
    Pages->addTab(handPage, QStringLiteral("Hand"));
    Pages->addTab(pointsPage, QStringLiteral("Points"));
    Pages->addTab(attributePage, QStringLiteral("Attribute"));
    body->addWidget(Pages);

    auto* side = new QVBoxLayout;
    Preview = new QLabel(this);
    Preview->setFixedSize(PreviewSize, PreviewSize);
    side->addWidget(Preview);
    DeviceLabel = new QLabel(this);
    side->addWidget(DeviceLabel);
    side->addStretch();
    body->addLayout(side);
    main->addLayout(body);

    buildHandPage(handPage);
    buildPointsPage(pointsPage);
    buildAttributePage(attributePage);

    connect(btNew, &QToolButton::clicked, this, [this] { NewClock(); });
    connect(btOpen, &QToolButton::clicked, this, [this] { OpenShape(); });
    connect(btSave, &QToolButton::clicked, this, [this] { SaveShape(false); });
    connect(btSaveAs, &QToolButton::clicked, this, [this] { SaveShape(true); });
    connect(btExit, &QToolButton::clicked, this, [this] { reject(); });
    connect(btOk, &QToolButton::clicked, this, [this] { accept(); });

    Clock->CentreX = Clock->CentreY = PreviewSize / 2;
    // Every change to the clock enables Save only while it is modified, and redraws the preview.
    Clock->OnChange = [this](void*) {
        btSave->setEnabled(Clock->Modified);
        RefreshPreview();
    };
    // Colour edits made through the frame mark the clock modified, except while loading_ is set,
    // so colours read from a file do not count as an edit.
    TColor32* colours[] = {&Clock->HourHandColour, &Clock->MinuteHandColour, &Clock->SecondHandColour,
        &Clock->QuarterMarksColour, &Clock->HourMarksColour, &Clock->MinuteMarksColour, &Clock->FaceColour1,
        &Clock->FaceColour2};
    for (TColor32* colour : colours)
        colour->OnChange = [this](void*) {
            if (!loading_)
                Clock->SetModified(true);
        };

    // The timer runs every 100 ms, but timerTick redraws only when the shown second changes.
    PreviewTime = nowAsDay();
    ClockTimer = new QTimer(this);
    ClockTimer->setInterval(100);
    connect(ClockTimer, &QTimer::timeout, this, [this] { timerTick(); });
    ClockTimer->start();

    UpdateControls();
    ShapeClick();
    PointsClick();
}

void TClockForm::buildHandPage(QWidget* page)
{
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    Shape = radioGroup(page, left, QStringLiteral("Hand"),
        {QStringLiteral("Hour"), QStringLiteral("Minute"), QStringLiteral("Second")});
    PTYpe2 = radioGroup(page, left, QStringLiteral("Paint"), {QStringLiteral("Filed"), QStringLiteral("Outlined")});
    left->addStretch();
    layout->addLayout(left);
    HandBox = new TClockEditBox(page, BoxSize);
    layout->addWidget(HandBox);
    // Hand handles have tags 1..7. The last field marks tags 1, 3 and 6 (tip, widest row and tail
    // row) as moved up and down, and the others as moved sideways.
    for (int tag = 1; tag <= 7; ++tag)
        HandBox->Handles.push_back({tag, {}, true, tag == 1 || tag == 3 || tag == 6});
    HandBox->OnPaint = [this](QPainter& p) { paintHand(p); };
    HandBox->OnDrag = [this](int tag, int x, int y) { HandleDrag(tag, x, y); };
    HandBox->OnDrop = [this](int tag) { HandleDrop(tag); };

    connect(Shape, &QButtonGroup::idClicked, this, [this](int) { ShapeClick(); });
    // The "Paint" groups on the Hand and Points pages mirror each other: a click on one checks the
    // same id on the other silently, and both canvases repaint.
    connect(PTYpe2, &QButtonGroup::idClicked, this, [this](int id) {
        checkSilently(PType, id);
        HandBox->update();
        PointBox->update();
    });
}

void TClockForm::buildPointsPage(QWidget* page)
{
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    Points = radioGroup(page, left, QStringLiteral("Points"),
        {QStringLiteral("Quarter "), QStringLiteral("Hours"), QStringLiteral("Minutes")});
    PointType = radioGroup(page, left, QStringLiteral("Type"), {QStringLiteral("Rectangle"), QStringLiteral("Round")});
    PType = radioGroup(page, left, QStringLiteral("Paint"), {QStringLiteral("Filed"), QStringLiteral("Outlined")});
    left->addStretch();
    layout->addLayout(left);
    PointBox = new TClockEditBox(page, BoxSize);
    layout->addWidget(PointBox);
    // Mark handles have tags 11..16, and tags 11, 13 and 15 move up and down.
    for (int tag = 11; tag <= 16; ++tag)
        PointBox->Handles.push_back({tag, {}, true, tag == 11 || tag == 13 || tag == 15});
    PointBox->OnPaint = [this](QPainter& p) { paintMarks(p); };
    PointBox->OnDrag = [this](int tag, int x, int y) { HandleDrag(tag, x, y); };
    PointBox->OnDrop = [this](int tag) { HandleDrop(tag); };

    connect(Points, &QButtonGroup::idClicked, this, [this](int) { PointsClick(); });
    connect(PType, &QButtonGroup::idClicked, this, [this](int id) {
        checkSilently(PTYpe2, id);
        HandBox->update();
        PointBox->update();
    });
    // Sets the shape of the mark set chosen under "Points", marking the clock modified only when
    // the shape really changes. The handles are then re-placed for bars or dot.
    connect(PointType, &QButtonGroup::idClicked, this, [this](int id) {
        TMarkShape* marks[] = {&Clock->QuarterMarks, &Clock->HourMarks, &Clock->MinuteMarks};
        // With no button checked, checkedId is -1, and max(0, ...) then takes the quarter marks.
        TMarkShape& mark = *marks[std::max(0, Points->checkedId())];
        if (mark.Shape != id) {
            mark.Shape = byteOf(id);
            Clock->SetModified(true);
        }
        placeMarkHandles();
    });
}

void TClockForm::buildAttributePage(QWidget* page)
{
    auto* layout = new QGridLayout(page);

    auto* colourColumn = new QVBoxLayout;
    // Ids 0..6 of these items are the cases chosenColours maps to clock colours.
    RadioGroup1 = radioGroup(page, colourColumn, QString(),
        {QStringLiteral("Hours Hand"), QStringLiteral("Minutes Hand"), QStringLiteral("Seconds.Hand"),
            QStringLiteral("Quarter Points"), QStringLiteral("Hours Points"), QStringLiteral("Minutes Points"),
            QStringLiteral("Background")});
    FrameSwatch = new QLabel(page);
    FrameSwatch->setFixedSize(60, 24);
    colourColumn->addWidget(FrameSwatch);
    colourColumn->addStretch();
    layout->addLayout(colourColumn, 0, 0, 3, 1);

    auto* shown = new QGridLayout;
    auto toggle = [page, shown](const QString& caption, int row, int column) {
        auto* b = new QToolButton(page);
        b->setText(caption);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        shown->addWidget(b, row, column);
        return b;
    };
    HHand = toggle(QStringLiteral("Hours Hand"), 0, 0);
    MHand = toggle(QStringLiteral("Minutes Hand"), 1, 0);
    SHand = toggle(QStringLiteral("Seconds Hand"), 2, 0);
    QPoints = toggle(QStringLiteral("Quarter Points"), 0, 1);
    HPoints = toggle(QStringLiteral("Hours Points"), 1, 1);
    MPoints = toggle(QStringLiteral("Minutes Points"), 2, 1);
    layout->addLayout(shown, 0, 1);

    auto* face = new QGroupBox(page);
    auto* faceLayout = new QGridLayout(face);
    CheckBox1 = new QCheckBox(QStringLiteral("Face"), face);
    rbColor = new QRadioButton(QStringLiteral("Color"), face);
    rbPicture = new QRadioButton(QStringLiteral("Picture"), face);
    rbColor->setChecked(true);
    // Two exclusive sets in one box: the face kind and the angle.
    auto* kinds = new QButtonGroup(face);
    kinds->addButton(rbColor);
    kinds->addButton(rbPicture);
    auto* angleGroup = new QButtonGroup(face);
    faceLayout->addWidget(CheckBox1, 0, 0);
    faceLayout->addWidget(rbColor, 1, 0);
    faceLayout->addWidget(rbPicture, 2, 0);
    // The angle buttons sit around the label where their angle points (0 right, 90 up).
    auto* angles = new QGridLayout;
    FillAngle = new QLabel(QStringLiteral("Fill Angle"), face);
    FillAngle->setAlignment(Qt::AlignCenter);
    angles->addWidget(FillAngle, 1, 1);
    constexpr int Tags[8] = {180, 135, 90, 45, 0, 315, 270, 225};
    for (int i = 0; i < 8; ++i) {
        auto* b = new QRadioButton(face);
        b->setObjectName(QStringLiteral("A%1").arg(i + 1));
        b->setProperty("tag", Tags[i]);
        const double radians = Tags[i] * M_PI / 180.0;
        // The grid cell is row 1 - round(sin) and column 1 + round(cos). For example, 90 degrees
        // gives row 0, column 1 (above the label), and 225 degrees gives sin -0.707, which rounds
        // to -1, so row 2, column 0.
        angles->addWidget(b, 1 - int(std::lround(std::sin(radians))), 1 + int(std::lround(std::cos(radians))));
        A[std::size_t(i)] = b;
        angleGroup->addButton(b);
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            // Only the button being switched on writes, so each angle change stores the angle
            // once.
            if (!on || loading_)
                return;
            Clock->FaceAngle = b->property("tag").toInt();
            Clock->SetModified(true);
        });
    }
    faceLayout->addLayout(angles, 0, 1, 3, 1);
    SelPict = new QPushButton(QStringLiteral("Select Picture..."), face);
    Picture = new QLabel(face);
    Picture->setFixedSize(100, 100);
    Picture->setScaledContents(true);
    faceLayout->addWidget(SelPict, 3, 0);
    faceLayout->addWidget(Picture, 0, 2, 4, 1);
    layout->addWidget(face, 1, 1);

    auto* sound = new QGroupBox(page);
    auto* soundLayout = new QGridLayout(sound);
    SoundEnable = new QCheckBox(QStringLiteral("Sound File"), sound);
    SoundFile = new QLineEdit(sound);
    SoundGetFile = new QToolButton(sound);
    SoundGetFile->setText(QStringLiteral("..."));
    SoundTest = new QPushButton(QStringLiteral("Test"), sound);
    SoundTest->setCheckable(true);
    LoopAt = new QSpinBox(sound);
    LoopAt->setRange(-30000, 30000);
    LoopAt->setValue(10000);
    soundLayout->addWidget(SoundEnable, 0, 0);
    soundLayout->addWidget(SoundFile, 1, 0, 1, 2);
    soundLayout->addWidget(SoundGetFile, 1, 2);
    soundLayout->addWidget(SoundTest, 1, 3);
    soundLayout->addWidget(new QLabel(QStringLiteral("Loop Start from (ms)"), sound), 2, 0);
    soundLayout->addWidget(LoopAt, 2, 1);
    layout->addWidget(sound, 2, 1);

    // The frame is wider than any column: it takes the page's bottom row.
    FrameColor = new TFrame1(page);
    FrameColor->OnChangeColor = [this] { frameColorChanged(); };
    layout->addWidget(FrameColor, 3, 0, 1, 2);

    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int id) { radioGroup1Click(id); });
    // A member pointer lets one lambda bind each hand toggle to its own byte in the clock.
    auto shownByte = [this](QToolButton* b, std::uint8_t TClock::*field) {
        connect(b, &QToolButton::toggled, this, [this, field](bool on) {
            if (loading_)
                return;
            (*Clock).*field = on ? 1 : 0;
            Clock->SetModified(true);
        });
    };
    shownByte(HHand, &TClock::HourHandShown);
    shownByte(MHand, &TClock::MinuteHandShown);
    shownByte(SHand, &TClock::SecondHandShown);
    auto shownMark = [this](QToolButton* b, TMarkShape TClock::*field) {
        connect(b, &QToolButton::toggled, this, [this, field](bool on) {
            if (loading_)
                return;
            ((*Clock).*field).Shown = on ? 1 : 0;
            Clock->SetModified(true);
        });
    };
    shownMark(QPoints, &TClock::QuarterMarks);
    shownMark(HPoints, &TClock::HourMarks);
    shownMark(MPoints, &TClock::MinuteMarks);
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { faceClick(); });
    connect(rbColor, &QRadioButton::toggled, this, [this] { faceClick(); });
    connect(SelPict, &QPushButton::clicked, this, [this] { SelectPicture(); });
    // Even while loading, the toggle updates which sound controls are enabled and stops a running
    // test; only the write to the clock is skipped.
    connect(SoundEnable, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) {
            Clock->SoundEnabled = on ? 1 : 0;
            Clock->SetModified(true);
        }
        soundControls();
        stopSoundTest();
    });
    connect(SoundFile, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (loading_)
            return;
        Clock->SoundFile = text;
        Clock->SetModified(true);
    });
    connect(SoundGetFile, &QToolButton::clicked, this, [this] { soundGetFileClick(); });
    connect(SoundTest, &QPushButton::clicked, this, [this] { soundTestClick(); });
    connect(LoopAt, &QSpinBox::valueChanged, this, [this](int value) {
        if (loading_)
            return;
        Clock->SoundLoopStart = value;
        Clock->SetModified(true);
    });
}

// With loading_ set, the handlers that fire as controls change skip their writes. faceClick and
// the swatch run after it is cleared, and the modified flag is reset last so nothing done here
// counts as an edit.
void TClockForm::UpdateControls()
{
    loading_ = true;
    HHand->setChecked(Clock->HourHandShown != 0);
    MHand->setChecked(Clock->MinuteHandShown != 0);
    SHand->setChecked(Clock->SecondHandShown != 0);
    QPoints->setChecked(Clock->QuarterMarks.Shown != 0);
    HPoints->setChecked(Clock->HourMarks.Shown != 0);
    MPoints->setChecked(Clock->MinuteMarks.Shown != 0);
    SoundEnable->setChecked(Clock->SoundEnabled != 0);
    SoundFile->setText(Clock->SoundFile);
    // Clamped to the spin box's range of -30000..30000.
    LoopAt->setValue(std::clamp(Clock->SoundLoopStart, -30000, 30000));
    CheckBox1->setChecked(Clock->FaceKind != TClock::NoFace);
    if (Clock->FaceKind == TClock::PictureFace)
        rbPicture->setChecked(true);
    else
        rbColor->setChecked(true);
    // An angle that none of the eight buttons carries leaves the button that was checked before.
    for (QRadioButton* b : A)
        if (b->property("tag").toInt() == Clock->FaceAngle)
            b->setChecked(true);
    // The old picture is dropped on every load; a new one is taken from the clock only for a
    // picture face.
    picture_ = TBitmap32();
    Picture->clear();
    if (Clock->FaceKind == TClock::PictureFace && Clock->FacePictureBitmap(picture_))
        Picture->setPixmap(QPixmap::fromImage(picture_.AsQImage().copy()));
    // The colour choice goes back to the hours hand, so the frame and the swatch show that colour.
    checkSilently(RadioGroup1, 0);
    bindFrameColor();
    loading_ = false;
    soundControls();
    faceClick();
    updateSwatch();
    Clock->SetModified(false);
}

// Shows the angle buttons for a colour face and the picture controls for a picture face. Face kind
// is enabled only with "Face" checked, and the kind is written only outside loading and when it
// differs.
void TClockForm::faceClick()
{
    const bool picture = rbPicture->isChecked();
    for (QRadioButton* b : A)
        b->setVisible(!picture);
    FillAngle->setVisible(!picture);
    Picture->setVisible(picture);
    SelPict->setVisible(picture);
    rbColor->setEnabled(CheckBox1->isChecked());
    rbPicture->setEnabled(CheckBox1->isChecked());
    if (loading_)
        return;
    // For example, "Face" checked with "Picture" chosen gives PictureFace, and "Face" unchecked
    // gives NoFace whatever the kind buttons show.
    const std::uint8_t kind = !CheckBox1->isChecked() ? TClock::NoFace
        : picture                                     ? TClock::PictureFace
                                                      : TClock::GradientFace;
    if (kind != Clock->FaceKind) {
        Clock->FaceKind = kind;
        Clock->SetModified(true);
    }
}

void TClockForm::soundControls()
{
    const bool on = SoundEnable->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*> {SoundFile, SoundGetFile, SoundTest, LoopAt})
        w->setEnabled(on);
}

// --- hands ------------------------------------------------------------------------------------

void TClockForm::ShapeClick()
{
    // Builds the closed outline of the selected hand from its sizes: tip, outer and inner left at
    // the Widest row, the tail corners, inner and outer right, and the tip again. For example,
    // Length 100 puts the tip at (256,156).
    const THandShape* hands[] = {&Clock->HourHand, &Clock->MinuteHand, &Clock->SecondHand};
    const THandShape& h = *hands[std::max(0, Shape->checkedId())];
    const int t = h.Tail;
    HandPoints = {QPoint(Mid, Mid - h.Length), QPoint(Mid - h.OuterWidth, Mid - h.Widest),
        QPoint(Mid - h.InnerWidth, Mid - h.Widest), QPoint(Mid - h.TailWidth, Mid + t),
        QPoint(Mid + h.TailWidth, Mid + t), QPoint(Mid + h.InnerWidth, Mid - h.Widest),
        QPoint(Mid + h.OuterWidth, Mid - h.Widest), QPoint(Mid, Mid - h.Length)};
    HubRadius = h.Hub;
    placeHandHandles();
}

void TClockForm::placeHandHandles()
{
    auto& p = HandPoints;
    // Handle i has tag i+1. The handles sit at the tip, the outer left corner, the widest row on
    // the centre line, the inner right corner, the right tail corner, the tail row on the centre
    // line, and the hub at Mid + HubRadius to the right.
    const QPoint at[7] = {p[0], p[1], QPoint(p[0].x(), p[1].y()), p[5], p[4], QPoint(p[0].x(), p[4].y()),
        QPoint(Mid + int(std::lround(HubRadius)), Mid)};
    for (int i = 0; i < 7; ++i)
        HandBox->Handles[std::size_t(i)].Point = at[i];
    HandBox->update();
}

void TClockForm::writeHand()
{
    THandShape* hands[] = {&Clock->HourHand, &Clock->MinuteHand, &Clock->SecondHand};
    THandShape& h = *hands[std::max(0, Shape->checkedId())];
    auto& p = HandPoints;
    // Turns points back into byte distances from Mid; for example, a tip at y = 156 stores Length
    // 100.
    h.Length = byteOf(Mid - p[0].y());
    h.Widest = byteOf(Mid - p[1].y());
    h.InnerWidth = byteOf(p[5].x() - Mid);
    h.TailWidth = byteOf(p[4].x() - Mid);
    // Tail is signed, so a tail row above the centre stores a negative value.
    h.Tail = std::int16_t(p[4].y() - Mid);
    h.Hub = byteOf(int(std::lround(HubRadius)));
    h.OuterWidth = byteOf(Mid - p[1].x());
    // Reach is the largest Length or Tail over all three hands, capped at 255, so editing one hand
    // can change it.
    int reach = 0;
    for (const THandShape* hand : {&Clock->HourHand, &Clock->MinuteHand, &Clock->SecondHand})
        reach = std::max({reach, int(hand->Length), int(hand->Tail)});
    Clock->Reach = byteOf(std::min(reach, 255));
    RefreshPreview();
}

// --- marks ------------------------------------------------------------------------------------

void TClockForm::PointsClick()
{
    const TMarkShape* marks[] = {&Clock->QuarterMarks, &Clock->HourMarks, &Clock->MinuteMarks};
    const TMarkShape& m = *marks[std::max(0, Points->checkedId())];
    // The first four points are the bar polygon (with the fifth repeating the first), and the
    // sixth is the dot centre at DotDistance above Mid.
    MarkPoints = {QPoint(Mid - m.BarOuterWidth, Mid - m.BarOuter), QPoint(Mid - m.BarInnerWidth, Mid - m.BarInner),
        QPoint(Mid + m.BarInnerWidth, Mid - m.BarInner), QPoint(Mid + m.BarOuterWidth, Mid - m.BarOuter),
        QPoint(Mid - m.BarOuterWidth, Mid - m.BarOuter), QPoint(Mid, Mid - m.DotDistance)};
    DotRadius = m.DotRadius;
    // Shape 1 shows "Round"; any other value shows "Rectangle".
    checkSilently(PointType, m.Shape == 1 ? 1 : 0);
    placeMarkHandles();
}

void TClockForm::placeMarkHandles()
{
    auto& q = MarkPoints;
    const bool dot = PointType->checkedId() == 1;
    const QPoint at[6] = {q[0], q[3], q[1], q[2], q[5], QPoint(q[5].x() + int(std::lround(DotRadius)), q[5].y())};
    for (int i = 0; i < 6; ++i) {
        PointBox->Handles[std::size_t(i)].Point = at[i];
        // The first four handles belong to the bar and the last two to the dot; (i >= 4) == dot
        // shows only the set for the current type.
        PointBox->Handles[std::size_t(i)].Shown = (i >= 4) == dot;
    }
    PointBox->update();
}

void TClockForm::writeMarks()
{
    TMarkShape* marks[] = {&Clock->QuarterMarks, &Clock->HourMarks, &Clock->MinuteMarks};
    TMarkShape& m = *marks[std::max(0, Points->checkedId())];
    auto& q = MarkPoints;
    // Stored as distances from Mid, taken from the left half of the bar, since the right half
    // mirrors it.
    m.BarOuter = byteOf(Mid - q[0].y());
    m.BarInner = byteOf(Mid - q[1].y());
    m.BarOuterWidth = byteOf(Mid - q[0].x());
    m.BarInnerWidth = byteOf(Mid - q[1].x());
    m.DotDistance = byteOf(Mid - q[5].y());
    m.DotRadius = byteOf(int(std::lround(DotRadius)));
    RefreshPreview();
}

// --- dragging ---------------------------------------------------------------------------------

void TClockForm::HandleDrag(int tag, int x, int y)
{
    // The pointer may leave the box; inside 1..510 every distance from the centre fits a byte.
    x = std::clamp(x, 1, BoxSize - 1);
    y = std::clamp(y, 1, BoxSize - 1);
    auto& p = HandPoints;
    auto& q = MarkPoints;
    switch (tag) {
    case 1:
        // The tip cannot go below the widest row, and p[7] follows it to keep the outline closed.
        p[0].setY(std::min(y, p[1].y()));
        p[7] = p[0];
        break;
    case 2:
        // The outer left corner stays at least 2 pixels left of the tip line, and the right one
        // mirrors it. For example, x = 300 with the tip at 256 gives 254 and 258.
        p[1].setX(std::min(x, p[0].x() - 2));
        p[6].setX(2 * p[0].x() - p[1].x());
        break;
    case 3: {
        // The widest row is held between the tip and the tail row.
        const int row = std::clamp(y, p[0].y(), std::max(p[0].y(), p[4].y()));
        for (int i : {1, 2, 5, 6})
            p[std::size_t(i)].setY(row);
        break;
    }
    case 4:
        // Inner width, mirrored about the tip line, with the same 2-pixel minimum.
        p[5].setX(std::max(x, p[0].x() + 2));
        p[2].setX(2 * p[0].x() - p[5].x());
        break;
    case 5:
        p[4].setX(std::max(x, p[0].x() + 2));
        p[3].setX(2 * p[0].x() - p[4].x());
        break;
    case 6:
        // The tail row stays at or below the widest row, and both tail corners share it.
        p[3].setY(std::max(y, p[1].y()));
        p[4].setY(p[3].y());
        break;
    case 7:
        // The hub radius is the distance right of the centre; for example, x = 270 gives 14, and
        // any x at or left of Mid gives 0.
        HubRadius = x > Mid ? x - Mid : 0;
        break;
    case 11:
        // The outer bar row moves only while it stays above the inner row; otherwise the drag is
        // ignored.
        if (y < q[1].y()) {
            q[0].setY(y);
            q[3].setY(y);
            q[4].setY(y);
        }
        break;
    case 12:
        // The bar is mirrored about Mid, and q[4] follows q[0] as the repeated first point.
        q[3].setX(std::max(x, Mid));
        q[0].setX(2 * Mid - q[3].x());
        q[4].setX(q[0].x());
        break;
    case 13:
        // The inner row stays below the outer row and above y = 255.
        if (y > q[0].y() && y < 255) {
            q[1].setY(y);
            q[2].setY(y);
        }
        break;
    case 14:
        q[2].setX(std::max(x, Mid));
        q[1].setX(2 * Mid - q[2].x());
        break;
    case 15:
        // The dot centre stays above Mid and at least one radius from the top.
        if (y < Mid && y >= DotRadius)
            q[5].setY(y);
        break;
    case 16:
        // The radius grows only while it fits above the centre. For example, a dot centre at y =
        // 40 refuses x = 300, whose radius of 44 is too large.
        if (x > Mid && q[5].y() >= x - Mid)
            DotRadius = x - Mid;
        break;
    default:
        // An unknown tag changes nothing and does not mark the clock modified.
        return;
    }
    // The handles of the dragged box stay hidden until the drop places them again.
    TClockEditBox* box = tag >= 11 ? PointBox : HandBox;
    for (auto& h : box->Handles)
        h.Shown = false;
    Clock->SetModified(true);
    box->update();
}

void TClockForm::HandleDrop(int tag)
{
    // Hand handles are all shown again. For marks, placeMarkHandles decides which of them show.
    // Only then is the shape written into the clock.
    if (tag >= 1 && tag <= 7) {
        for (auto& h : HandBox->Handles)
            h.Shown = true;
        placeHandHandles();
        writeHand();
    } else if (tag >= 11 && tag <= 16) {
        placeMarkHandles();
        writeMarks();
    }
}

// --- drawing ----------------------------------------------------------------------------------

void TClockForm::paintHand(QPainter& painter)
{
    painter.fillRect(rect(), QColor(100, 100, 100));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1, 1, BoxSize - 2, BoxSize - 2));
    const bool filled = PTYpe2->checkedId() == 0;
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(filled ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    if (HubRadius > 0)
        painter.drawEllipse(QPointF(Mid, Mid), HubRadius, HubRadius);
    // All eight points are drawn, the last repeating the tip.
    painter.drawPolygon(HandPoints.data(), int(HandPoints.size()));
}

void TClockForm::paintMarks(QPainter& painter)
{
    painter.fillRect(rect(), QColor(100, 100, 100));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1, 1, BoxSize - 2, BoxSize - 2));
    const bool filled = PType->checkedId() == 0;
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(filled ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    if (PointType->checkedId() == 1)
        painter.drawEllipse(QPointF(MarkPoints[5]), DotRadius, DotRadius);
    else
        painter.drawPolygon(MarkPoints.data(), 4);
}

void TClockForm::RefreshPreview()
{
    // Does nothing while the preview label does not exist yet.
    if (!Preview)
        return;
    // The checkerboard is built once and tiles the whole preview under the face.
    static const QImage tile = patternTile();
    preview_ = QImage(PreviewSize, PreviewSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&preview_);
    painter.fillRect(preview_.rect(), QBrush(tile));
    Clock->DrawFace(0, 0, painter);
    painter.setPen(Preview->palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, PreviewSize, PreviewSize), Qt::AlignLeft | Qt::AlignTop, timeText(PreviewTime));
    double hour = 0, minute = 0, second = 0;
    // The hands are drawn from the angles for PreviewTime, so preview and time text always match.
    Clock->HandAngles(PreviewTime, hour, minute, second);
    Clock->DrawHands(0, 0, painter, second, minute, hour);
    painter.end();
    Preview->setPixmap(QPixmap::fromImage(preview_));
}

void TClockForm::timerTick()
{
    const double now = nowAsDay();
    // Compares at whole seconds, so the preview is redrawn once per second, not on every 100 ms
    // tick.
    if (timeText(now) != timeText(PreviewTime)) {
        PreviewTime = now;
        RefreshPreview();
    }
}

// --- colours ----------------------------------------------------------------------------------

TClockForm::ColourPair TClockForm::chosenColours() const
{
    // Maps the colour radio id to clock colours. Only "Background" (6) gives a pair; id -1 or any
    // unknown id falls back to the hours hand.
    switch (RadioGroup1->checkedId()) {
    case 1: return {&Clock->MinuteHandColour, nullptr};
    case 2: return {&Clock->SecondHandColour, nullptr};
    case 3: return {&Clock->QuarterMarksColour, nullptr};
    case 4: return {&Clock->HourMarksColour, nullptr};
    case 5: return {&Clock->MinuteMarksColour, nullptr};
    case 6: return {&Clock->FaceColour1, &Clock->FaceColour2};
    default: return {&Clock->HourHandColour, nullptr};
    }
}

void TClockForm::radioGroup1Click(int)
{
    // The frame is re-bound to the chosen colour, and the modified flag keeps its current value.
    bindFrameColor();
    updateSwatch();
    Clock->SetModified(Clock->Modified);
}

void TClockForm::bindFrameColor()
{
    const ColourPair c = chosenColours();
    FrameColor->SetColorPair(c.top, c.bottom);
}

void TClockForm::frameColorChanged()
{
    updateSwatch();
    RefreshPreview();
}

void TClockForm::updateSwatch()
{
    const ColourPair c = chosenColours();
    QImage swatch(FrameSwatch->size(), QImage::Format_ARGB32);
    QPainter painter(&swatch);
    // A pair splits the swatch into halves; for example, a 24-pixel swatch gets 12 rows of each
    // colour. A single colour fills it.
    const int half = c.bottom ? swatch.height() / 2 : swatch.height();
    painter.fillRect(0, 0, swatch.width(), half, QColor::fromRgba(c.top->GetColor32()));
    if (c.bottom)
        painter.fillRect(0, half, swatch.width(), swatch.height() - half, QColor::fromRgba(c.bottom->GetColor32()));
    painter.end();
    FrameSwatch->setPixmap(QPixmap::fromImage(swatch));
}

// bottom is used only when the chosen colour is the face pair; otherwise it is ignored.
void TClockForm::SetFrameColors(std::uint32_t top, std::uint32_t bottom)
{
    const ColourPair c = chosenColours();
    c.top->SetColor32(top);
    if (c.bottom)
        c.bottom->SetColor32(bottom);
    // Rebound: the part follows whether the pair is now one colour.
    bindFrameColor();
    updateSwatch();
    RefreshPreview();
}

// --- face picture -----------------------------------------------------------------------------

bool TClockForm::SelectPicture(const QString& fileName)
{
    QString name = fileName;
    // With no name given, a picture dialog opens in the last picture's folder, or else in the
    // folder remembered for pictures. Cancelling returns false and changes nothing.
    if (name.isEmpty()) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(pictureFilter());
        dialog.setDirectory(pictureFile_.isEmpty() ? ombrix::dialogStartFolder(PictureDialog)
                                                   : QFileInfo(pictureFile_).absolutePath());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        name = dialog.selectedFiles().constFirst();
        ombrix::rememberDialogFolder(PictureDialog, name);
    }
    TBitmap32 loaded;
    if (!LoadImageIntoBitmap32(name, loaded, false)) {
        // The failure picture would replace a good face without the user noticing.
        ShowMessageForm(QStringLiteral("Cannot open picture ") + name, mbOk, QStringLiteral("Error"),
            Qt::AlignHCenter, -1, -1, this);
        return false;
    }
    // The file name, the picture and the clock's face change only after a successful load.
    pictureFile_ = name;
    picture_ = std::move(loaded);
    Picture->setPixmap(QPixmap::fromImage(picture_.AsQImage().copy()));
    Clock->SetFacePicture(picture_);
    Clock->SetModified(true);
    return true;
}

// --- sound ------------------------------------------------------------------------------------

void TClockForm::soundGetFileClick()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("Sound File (*.wav)"));
    dialog.setDirectory(SoundFile->text().isEmpty() ? ombrix::dialogStartFolder(SoundDialog)
                                                    : QFileInfo(SoundFile->text()).absolutePath());
    // Any running test stops before the file dialog opens, so a new choice never plays over the
    // old sound.
    stopSoundTest();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ombrix::rememberDialogFolder(SoundDialog, dialog.selectedFiles().constFirst());
    SoundFile->setText(dialog.selectedFiles().constFirst());
}

bool TClockForm::SoundTestRunning() const
{
    // A test runs while either the graph or the streaming thread exists.
    return graph_ != nullptr || thread_ != nullptr;
}

void TClockForm::stopSoundTest()
{
    if (thread_) {
        // The thread is told to stop and then waited for before it is destroyed.
        thread_->Terminate();
        thread_->WaitFor();
        thread_.reset();
    }
    if (graph_) {
        graph_->Stop();
        graph_.reset();
    }
    if (SoundTest)
        SoundTest->setChecked(false);
}

void TClockForm::soundTestClick()
{
    // The pressed state is read first, because stopSoundTest unchecks the button.
    const bool pressed = SoundTest->isChecked();
    stopSoundTest();
    const QString file = SoundFile->text();
    // Releasing the button, or a name that is no existing file, leaves the test stopped.
    if (!pressed || !QFileInfo(file).isFile())
        return;
    // A device name containing "StreamLabs" plays through the streaming thread on layer 0; any
    // other device builds a graph, which is dropped when it fails to build.
    if (AudioDevice.contains(QStringLiteral("StreamLabs"))) {
        thread_ = std::make_unique<TAudioThread>(file, StreamingAudioLayer, this, true, false, 0);
    } else {
        graph_ = TAudioGraph::CreateForFile(AudioDevice, this, file, false, true, AudioTestMessage);
        if (graph_ && !graph_->Built())
            graph_.reset();
    }
    // The button stays down only when a test actually started.
    SoundTest->setChecked(SoundTestRunning());
}

bool TClockForm::event(QEvent* event)
{
    // Graph notifications are sent to the graph or the thread's source by message number, and are
    // taken as handled even when nothing matches.
    if (event->type() == TGraphNotifyEvent::EventType()) {
        const int message = static_cast<TGraphNotifyEvent*>(event)->Message();
        if (message == AudioTestMessage && graph_)
            graph_->HandleEvents();
        else if (message == AudioThreadMessage && thread_ && thread_->Source())
            thread_->Source()->HandleEvents();
        return true;
    }
    return QDialog::event(event);
}

// --- files and closing ------------------------------------------------------------------------

bool TClockForm::CanClose()
{
    // The prompt appears only for a modified clock that has a file; a clock never saved or opened
    // closes without asking.
    if (Clock->HandFile.isEmpty() || !Clock->Modified)
        return true;
    switch (ShowMessageForm(QStringLiteral("Clock is changed. Save?"), mbYesNoCancel, QStringLiteral("Warning"),
        Qt::AlignHCenter, -1, -1, this)) {
    // Yes closes only when the save succeeds; Cancel or closing the message keeps the dialog.
    case mrYes: return SaveShape(false);
    case mrNo: return true;
    default: return false;
    }
}

bool TClockForm::NewClock()
{
    // The current clock may be saved or the new one refused first; then the defaults fill the
    // controls and both canvases.
    if (!CanClose())
        return false;
    Clock->Reset();
    Clock->HandFile.clear();
    UpdateControls();
    ShapeClick();
    PointsClick();
    return true;
}

bool TClockForm::OpenShape(const QString& fileName)
{
    // The save prompt comes before the file dialog, so refusing it opens nothing.
    if (!CanClose())
        return false;
    QString name = fileName;
    if (name.isEmpty()) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("Clock Hand (*.shp)"));
        dialog.setDirectory(Clock->HandFile.isEmpty() ? ombrix::dialogStartFolder(TClock::HandDialog)
                                                      : QFileInfo(Clock->HandFile).absolutePath());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        name = dialog.selectedFiles().constFirst();
        ombrix::rememberDialogFolder(TClock::HandDialog, name);
    }
    QString error;
    loading_ = true; // the loaded colours are not an edit
    const bool ok = Clock->LoadShapeFromFile(name, &error);
    loading_ = false;
    // A failed load shows the reader's message, or "Cannot open" with the name when the reader
    // gives none.
    if (!ok) {
        ShowMessageForm(error.isEmpty() ? QStringLiteral("Cannot open ") + name : error, mbOk, QStringLiteral("Error"),
            Qt::AlignHCenter, -1, -1, this);
        return false;
    }
    UpdateControls();
    ShapeClick();
    PointsClick();
    return true;
}

bool TClockForm::SaveShape(bool saveAs, const QString& fileName)
{
    // Save writes to the clock's own file; Save As, or a clock without a file, asks for a name.
    QString name = fileName.isEmpty() && !saveAs ? Clock->HandFile : fileName;
    if (name.isEmpty()) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("Clock Hand (*.shp)"));
        dialog.setDefaultSuffix(QStringLiteral("shp"));
        if (!Clock->HandFile.isEmpty()) {
            dialog.setDirectory(QFileInfo(Clock->HandFile).absolutePath());
            dialog.selectFile(QFileInfo(Clock->HandFile).fileName());
        } else {
            dialog.setDirectory(ombrix::dialogStartFolder(TClock::HandDialog));
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        name = dialog.selectedFiles().constFirst();
        ombrix::rememberDialogFolder(TClock::HandDialog, name);
    }
    QString error;
    if (!Clock->SaveShapeToFile(name, &error)) {
        ShowMessageForm(error.isEmpty() ? QStringLiteral("Cannot save ") + name : error, mbOk, QStringLiteral("Error"),
            Qt::AlignHCenter, -1, -1, this);
        return false;
    }
    return true;
}

void TClockForm::done(int result)
{
    // A refused save prompt keeps the dialog open, whether it was accepted or rejected.
    if (!CanClose())
        return;
    stopSoundTest();
    // Clearing HandFile makes any later CanClose return true at once.
    Clock->HandFile.clear();
    if (target_ && result == QDialog::Accepted) {
        // The target keeps its own centre, because Clock's centre was moved to the preview's
        // middle.
        const int cx = target_->CentreX, cy = target_->CentreY;
        target_->Assign(*Clock);
        target_->CentreX = cx;
        target_->CentreY = cy;
    }
    QDialog::done(result);
}
