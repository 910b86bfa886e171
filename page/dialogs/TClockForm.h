// "Clock": the editor's dialog for designing an analogue clock. Hands and marks are shaped by
// dragging handles on an enlarged drawing of the 512 x 512 design square, colours are edited in
// an embedded colour frame, the face is a gradient or a picture, a sound can be attached and tested, and the
// whole clock can be kept in ".shp" files.
//
// The dialog edits its own working clock. Given a target clock it starts from a copy of it and
// copies the working clock back only when closed with "Ok"; any other close leaves the target as
// it was. Everything runs on the GUI thread, the preview included.
#pragma once

#include "medialib/text/TColor32.h"
#include "platform/graphics/TBitmap32.h"

#include <QDialog>
#include <QImage>
#include <QPoint>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class TAudioGraph;
class TAudioThread;
class TClock;
class TFrame1;

// A fixed picture with drag handles: 10 x 10 circles placed 3 pixels up and left of their point.
// The handles are hidden while one of them is dragged.
class TClockEditBox : public QWidget {
public:
    TClockEditBox(QWidget* parent, int size);

    struct Handle {
        int Tag = 0;
        QPoint Point;
        bool Shown = true;
        bool Vertical = false; // north-south cursor
    };
    std::vector<Handle> Handles;
    std::function<void(QPainter&)> OnPaint;
    std::function<void(int tag, int x, int y)> OnDrag;
    std::function<void(int tag)> OnDrop;

    Handle* handle(int tag);
    // The shown handle under pos, 0 when none.
    int handleAt(QPoint pos) const;
    int draggedTag() const { return dragTag_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int dragTag_ = 0;
};

class TClockForm : public QDialog {
    Q_OBJECT
public:
    // target may be null: then the working clock starts from the defaults and "Ok" copies nothing.
    explicit TClockForm(const QString& audioDevice, QWidget* parent = nullptr, TClock* target = nullptr);
    ~TClockForm() override;

    // The palette handed to the colour dialog: 13 opaque colours and transparent black.
    static constexpr int PaletteCount = 14;
    // The names the face picture's and the sound's dialogs keep their folders under (DialogFolders.h).
    static inline const QString PictureDialog = QStringLiteral("ClockPicture");
    static inline const QString SoundDialog = QStringLiteral("Sound");
    static const TColor32& PaletteColor(int index);

    std::unique_ptr<TClock> Clock; // CentreX = CentreY = 100
    QString AudioDevice;
    double PreviewTime = 0; // fraction of a day

    // The hand being edited: its eight design points and the hub radius.
    std::array<QPoint, 8> HandPoints {};
    double HubRadius = 0;
    // The mark class being edited: corners Q0-Q4 (Q4 = Q0), the dot centre Q5 and the dot radius.
    std::array<QPoint, 6> MarkPoints {};
    double DotRadius = 0;

    QTabWidget* Pages = nullptr;
    QButtonGroup* Shape = nullptr;     // "Hour", "Minute", "Second"
    QButtonGroup* PTYpe2 = nullptr;    // "Filed", "Outlined" (hand page)
    QButtonGroup* PType = nullptr;     // the same on the marks page
    QButtonGroup* Points = nullptr;    // "Quarter ", "Hours", "Minutes"
    QButtonGroup* PointType = nullptr; // "Rectangle", "Round"
    QButtonGroup* RadioGroup1 = nullptr; // which colour the colour frame edits
    TFrame1* FrameColor = nullptr;
    QLabel* FrameSwatch = nullptr;
    TClockEditBox* HandBox = nullptr;
    TClockEditBox* PointBox = nullptr;
    QToolButton* HHand = nullptr;
    QToolButton* MHand = nullptr;
    QToolButton* SHand = nullptr;
    QToolButton* QPoints = nullptr;
    QToolButton* HPoints = nullptr;
    QToolButton* MPoints = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QRadioButton* rbColor = nullptr;
    QRadioButton* rbPicture = nullptr;
    std::array<QRadioButton*, 8> A {}; // A1-A8
    QLabel* FillAngle = nullptr;
    QPushButton* SelPict = nullptr;
    QLabel* Picture = nullptr;
    QCheckBox* SoundEnable = nullptr;
    QLineEdit* SoundFile = nullptr;
    QToolButton* SoundGetFile = nullptr;
    QPushButton* SoundTest = nullptr;
    QSpinBox* LoopAt = nullptr;
    QLabel* DeviceLabel = nullptr;
    QToolButton* btNew = nullptr;
    QToolButton* btOpen = nullptr;
    QToolButton* btSave = nullptr;
    QToolButton* btSaveAs = nullptr;
    QToolButton* btExit = nullptr;
    QToolButton* btOk = nullptr;
    QLabel* Preview = nullptr;
    QTimer* ClockTimer = nullptr;

    // Fills every control from the working clock and marks it not modified.
    void UpdateControls();
    // Load the chosen hand or mark class into the editing box.
    void ShapeClick();
    void PointsClick();
    // A handle dragged to (x, y) of its editing box, and the end of the drag.
    void HandleDrag(int tag, int x, int y);
    void HandleDrop(int tag);

    // The file commands; an empty name asks for one. False on cancel, on a refused close question
    // or on a failed read or write (which is shown).
    bool NewClock();
    bool OpenShape(const QString& fileName = {});
    bool SaveShape(bool saveAs, const QString& fileName = {});
    // Loads a picture file as the face picture; an empty name asks for one.
    bool SelectPicture(const QString& fileName = {});
    // Stores colours into the one chosen in RadioGroup1 (bottom only for "Background") and shows
    // them in the colour frame.
    void SetFrameColors(std::uint32_t top, std::uint32_t bottom);

    // The asked close question: true when the dialog may close.
    bool CanClose();
    // The preview as last drawn (200 x 200).
    QImage PreviewImage() const { return preview_; }
    void RefreshPreview();
    bool SoundTestRunning() const;
    // The running sound test: a graph on the audio device, or a pump into the streaming audio
    // layer for a "StreamLabs" device; null when none runs.
    TAudioGraph* TestGraph() const { return graph_.get(); }
    TAudioThread* TestThread() const { return thread_.get(); }

    void done(int result) override;

protected:
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void buildHandPage(QWidget* page);
    void buildPointsPage(QWidget* page);
    void buildAttributePage(QWidget* page);
    void placeHandHandles();
    void placeMarkHandles();
    void writeHand();
    void writeMarks();
    void paintHand(QPainter& painter);
    void paintMarks(QPainter& painter);
    void radioGroup1Click(int index);
    void bindFrameColor();
    void frameColorChanged();
    void updateSwatch();
    void faceClick();
    void soundControls();
    void soundGetFileClick();
    void soundTestClick();
    void stopSoundTest();
    void modify();
    void timerTick();
    struct ColourPair {
        TColor32* top = nullptr;
        TColor32* bottom = nullptr;
    };
    ColourPair chosenColours() const;

    TClock* target_ = nullptr;
    QImage preview_;
    TBitmap32 picture_;
    QString pictureFile_;
    std::unique_ptr<TAudioGraph> graph_;
    std::unique_ptr<TAudioThread> thread_;
    bool loading_ = false;
    // The run's custom colours, put back when the dialog goes: the clock's palette stands in for
    // them while it is open.
    std::array<std::uint32_t, PaletteCount> runCustomColours_ {};
};
