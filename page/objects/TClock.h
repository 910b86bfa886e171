// The analogue clock of a page object: three hands, three classes of marks and a face, defined in
// a 512 x 512 design square centred at (256, 256) and stretched onto the object's rectangle
// (CentreX, CentreY are half its width and height). The clock stream below is both the clock's
// body in a page file and the content of a ".shp" clock file.
//
// Clock stream (little-endian; P = picture bytes, S = sound name characters):
//   0 second hand, 8 minute hand, 16 hour hand (8 bytes each), 24 reach, 25..27 hands shown,
//   28/32/36 hand colours (packed RGBA), 40 quarter mark + 48 colour, 52 hour mark + 60 colour,
//   64 minute mark + 72 colour, 76/80 face colours, 84 face kind, 85 face angle (int32),
//   89 P (int32), 93 picture, 93+P time offset (double, days), 101+P sound enabled,
//   102+P loop start (int32 ms), 106+P S (int32), 110+P sound name (UTF-16).
// Older clocks stop after the reach (25 bytes) or after the time offset; both still load.
//
// Angles are degrees counter-clockwise from 3 o'clock with y up on screen (12 o'clock is 90).
// Plain data owned by one thread; drawing goes through QPainter, so a QGuiApplication must exist.
#pragma once

#include "medialib/text/TColor32.h"
#include "platform/graphics/TBitmap32.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>

class QBuffer;
class QIODevice;
class QPainter;
class QWidget;

// One hand, in design units.
struct THandShape {
    std::uint8_t Length = 0;     // tip distance from the centre
    std::uint8_t Widest = 0;     // distance of the widest row from the centre
    std::uint8_t InnerWidth = 0; // inner half-width at the widest row
    std::uint8_t TailWidth = 0;  // half-width of the tail end
    std::int16_t Tail = 0;       // tail length behind the centre
    std::uint8_t Hub = 0;        // radius of the disc at the centre
    std::uint8_t OuterWidth = 0; // outer half-width at the widest row
    friend bool operator==(const THandShape&, const THandShape&) = default;
};

// One class of marks (quarters, hours or minutes), in design units.
struct TMarkShape {
    std::uint8_t Shape = 0;         // 0 bar, 1 dot
    std::uint8_t DotDistance = 0;   // dot centre from the clock centre
    std::uint8_t DotRadius = 0;
    std::uint8_t BarOuter = 0;      // distance of the bar's outer end
    std::uint8_t BarOuterWidth = 0; // half-width there
    std::uint8_t BarInner = 0;      // distance of the inner end
    std::uint8_t BarInnerWidth = 0; // half-width there
    std::uint8_t Shown = 0;         // 0 hides the class
    friend bool operator==(const TMarkShape&, const TMarkShape&) = default;
};

// Hours, minutes, seconds and the frame within the second (numbered at the output's rate: 25 frames
// of 40 ms for PAL).
struct TTimeCode {
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint16_t Frame = 0;
    friend bool operator==(const TTimeCode&, const TTimeCode&) = default;
};

class TClock {
public:
    enum FaceKinds : std::uint8_t { NoFace = 0, GradientFace = 1, PictureFace = 2 };
    enum class Hand { Second, Minute, Hour };

    TClock();
    ~TClock();
    // Colours have their own identity (change notifications): copy with Assign.
    TClock(const TClock&) = delete;
    TClock& operator=(const TClock&) = delete;

    // Every stream field except the sound ones back to its default, picture emptied, then
    // SetModified(false).
    void Reset();
    void SetModified(bool value);

    // The clock stream.
    QByteArray SaveToBytes() const;
    // Empties the buffer (opening it when closed), writes the clock stream, position left at 0.
    void SaveToStream(QBuffer& stream) const;
    // Reads a clock stream from the start of data. Fewer than 25 bytes change nothing (false).
    // Exactly the hands and reach give the defaults with those hands; a stream that ends after
    // the time offset keeps the sound settings. A stream cut inside a part or with a length that
    // runs past its end is damaged: false, error set, the clock unchanged.
    bool LoadFromBytes(const QByteArray& data, QString* error = nullptr);
    // The same from a device, read whole from its start. A null device gives false.
    bool LoadFromStream(QIODevice* stream, QString* error = nullptr);
    // Copies through the clock stream, then the hand file name.
    void Assign(const TClock& other);

    // ".shp" files without dialogs: the stream written atomically (the old file survives a failed
    // write), or read whole. Success sets HandFile and clears the modified mark.
    bool SaveShapeToFile(const QString& fileName, QString* error = nullptr);
    bool LoadShapeFromFile(const QString& fileName, QString* error = nullptr);
    // With the file dialogs ("Clock Hand (*.shp)"): false on cancel or on a failed read/write.
    bool SaveShape(bool saveAs, QWidget* parent = nullptr);
    bool LoadShape(QWidget* parent = nullptr);

    // Face and marks with the clock's top-left at (x, y).
    void DrawFace(int x, int y, QPainter& graphics) const;
    // One hand at angle degrees. dirtyRect receives the pixels touched as Left, Top, Right,
    // Bottom (QRect coordinates); a hidden hand draws nothing and gives (999, 999, 1, 1).
    void DrawHand(int x, int y, QRect& dirtyRect, QPainter& graphics, Hand hand, double angle) const;
    // The hour hand, then the minute hand, then the second hand.
    void DrawHands(int x, int y, QPainter& graphics, double secondAngle, double minuteAngle, double hourAngle) const;
    // The same on a bitmap (anti-aliased, alpha kept); nothing for a null or empty bitmap.
    void DrawFaceOnBitmap(int x, int y, TBitmap32* bitmap) const;
    void DrawHandsOnBitmap(int x, int y, TBitmap32* bitmap, double secondAngle, double minuteAngle,
        double hourAngle) const;

    // Angles of the hands for time + TimeOffset (days; only the time of day counts, wrapped into
    // 0-24 h).
    void HandAngles(double time, double& hourAngle, double& minuteAngle, double& secondAngle) const;
    // timeCode plus offset days, wrapped into 0-24 h; frames numbered framesPerSecond to the second.
    static void ShiftTimeCode(const TTimeCode& timeCode, TTimeCode& result, double offset, int framesPerSecond = 25);

    // The face picture as a bitmap (false when none is stored or it cannot be decoded), and a
    // bitmap stored as the face picture.
    bool FacePictureBitmap(TBitmap32& bitmap) const;
    void SetFacePicture(const TBitmap32& bitmap);

    THandShape SecondHand;
    std::uint8_t SecondHandShown = 1;
    TColor32 SecondHandColour;
    THandShape MinuteHand;
    std::uint8_t MinuteHandShown = 1;
    TColor32 MinuteHandColour;
    THandShape HourHand;
    std::uint8_t HourHandShown = 1;
    TColor32 HourHandColour;
    TMarkShape QuarterMarks;
    TColor32 QuarterMarksColour;
    TMarkShape HourMarks;
    TColor32 HourMarksColour;
    TMarkShape MinuteMarks;
    TColor32 MinuteMarksColour;
    std::uint8_t Reach = 240;  // largest tip or tail length of the hands, kept by the clock editor
    TColor32 FaceColour1;
    TColor32 FaceColour2;
    std::uint8_t FaceKind = NoFace;
    std::int32_t FaceAngle = 90;  // of the face gradient; 90 puts colour 1 at the top
    QByteArray FacePicture;       // 32-bit BMP stream (see Bmp32.h), or empty
    double TimeOffset = 0;        // days
    std::uint8_t SoundEnabled = 0;
    std::int32_t SoundLoopStart = 10000; // ms within each minute where the sound restarts
    QString SoundFile;
    QString HandFile;             // the ".shp" last loaded or saved; not in the stream
    // The name the ".shp" dialogs keep their folder under (DialogFolders.h).
    static inline const QString HandDialog = QStringLiteral("ClockHand");
    bool Modified = false;
    TNotifyEvent OnChange;        // fired by every SetModified
    std::int32_t CentreX = 0;
    std::int32_t CentreY = 0;

private:
    void drawMarks(int x, int y, QPainter& graphics) const;
};
