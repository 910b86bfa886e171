/*
 * Plays one animated page on a layer from a thread of its own. The constructor builds one Item for
 * each page object with its role (clip, clock, timer, date, time mask, still field, roll or
 * crawl), opens clip and clock sound, and paints the first frame. Start runs the source fetcher
 * and the loop. For each frame the loop advances the frame time code, applies commands posted as
 * atomics, runs each item's render step, recomposes the rectangles of changed objects into frame_,
 * and paints frame_ into the layer's slot. Values from data sockets and the fetcher reach the
 * renderer only through each field's TFieldValueBox. The play ends when no step marks the page
 * alive, or when Stop is called; the destructor always stops and joins.
 */
#include "players/animation/TAnimatedPageRenderer.h"

#include "players/animation/AnimationHooks.h"
#include "players/animation/FieldValueBox.h"
#include "players/animation/TSourceFetcher.h"
#include "players/TTaimeris.h"

#include "medialib/layers/LayerWriter.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/media/TFrameSource.h"
#include "medialib/media/TTGASource.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldPictures.h"
#include "page/fields/FieldSources.h"
#include "page/fields/FieldType.h"
#include "page/fields/SourceKindTable.h"
#include "page/fields/TimeCodes.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "page/render/PageRender.h"
#include "page/text/TextTags.h"
#include "medialib/pictures/PictureLoader.h"
#include "platform/system/AnsiText.h"
#include "platform/system/RepeatedWarning.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

Q_LOGGING_CATEGORY(lcAnimation, "ombrix.players.animation")

namespace {

// What a page cannot play goes to the log and, where the program shows one, to a self-closing
// warning.
void tellOperator(const QString& text)
{
    // The log gets every message; the timed warning comes only where the program has set the hook.
    qCWarning(lcAnimation).noquote() << text;
    if (AnimationHooks().ShowTimedMessage)
        AnimationHooks().ShowTimedMessage(text, SourceMissingMessageMs);
}

constexpr int RenderPollMs = 1;
// The frame counter follows the clock; a larger gap (a stall, a clock change) resets it.
constexpr int ResyncMs = 200;
// A changed object is recomposed on this many frames: compose takes one off RedrawCount each frame
// until it reaches 0.
constexpr int RedrawFrames = 4;

// "{hh:mm:ss}" and "(format)" of a timer source.
QByteArray between(const QByteArray& text, char open, char close)
{
    // The first open sign and the first close sign after it mark the text. With
    // "{00:05:00}(mm:ss)" the signs '{' and '}' give "00:05:00"; if either sign is missing the
    // result is empty.
    const qsizetype a = text.indexOf(open);
    if (a < 0)
        return {};
    const qsizetype b = text.indexOf(close, a + 1);
    return b < 0 ? QByteArray() : text.mid(a + 1, b - a - 1);
}

double parseTimeDays(const QByteArray& text)
{
    // From one to three parts, read from the right as seconds, then minutes, then hours. "1:30"
    // gives 90 s and "1:00:00" gives 3600 s, which is 1/24 of a day.
    const QList<QByteArray> parts = text.trimmed().split(':');
    if (parts.isEmpty() || parts.size() > 3)
        return 0;
    std::int64_t seconds = 0;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        // Any part that is not a number, is negative or is over 100000 makes the whole value 0.
        // Empty text also gives 0, because its one empty part does not parse.
        if (!ok || value < 0 || value > 100000)
            return 0;
        seconds = seconds * 60 + value;
    }
    return double(seconds) / 86400.0;
}

void scrollUp(TBitmap32& strip, int rows)
{
    const int height = strip.Height();
    if (rows <= 0 || strip.Empty())
        return;
    // Asking for more rows than the strip has clears the whole strip.
    rows = std::min(rows, height);
    const std::size_t rowBytes = std::size_t(strip.Width()) * 4;
    // The source rows and the target rows overlap, so memmove is needed here and memcpy would not
    // do.
    if (rows < height)
        std::memmove(strip.ScanLine(0), strip.ScanLine(rows), rowBytes * std::size_t(height - rows));
    // The freed rows at the bottom become transparent zero pixels, ready for the next line.
    std::memset(strip.ScanLine(height - rows), 0, rowBytes * std::size_t(rows));
}

void shiftLeft(TBitmap32& strip, int columns)
{
    const int width = strip.Width();
    // Unlike scrollUp, a shift of the whole width or more leaves the strip as it is.
    if (columns <= 0 || columns >= width)
        return;
    // The last columns keep their old pixels: the next characters are drawn over them.
    for (int y = 0; y < strip.Height(); ++y) {
        Color32* row = strip.ScanLine(y);
        std::memmove(row, row + columns, std::size_t(width - columns) * 4);
    }
}


// A moving field's strip is the field plus some lines of its font: a damaged page (a huge font, a
// huge field) must not make the player ask for more memory than a few frames take.
constexpr std::int64_t MaxStripPixels = std::int64_t(4) * 1920 * 1080;

bool stripFits(std::int64_t width, std::int64_t height, QSize& size)
{
    // Each side is checked on its own before the product. Each side is then at most about 8.3
    // million, so width * height stays well inside int64 and the int casts below keep the values.
    const bool fits = width > 0 && height > 0 && width <= MaxStripPixels && height <= MaxStripPixels
        && width * height <= MaxStripPixels;
    if (!fits) {
        qCWarning(lcAnimation) << "a moving field strip of" << width << "x" << height
                               << "pixels is too large to move; the field stays still";
        return false;
    }
    size = QSize(int(width), int(height));
    return true;
}

} // namespace

// ---- time code ------------------------------------------------------------------------------------

TTimeCode TAnimatedPageRenderer::TimeCodeAt(int Milliseconds, int PerSecond)
{
    // Example: 3723456 ms at 25 per second gives 1 h, 2 min, 3 s and frame 456 * 25 / 1000 = 11.
    // Input outside one day is clamped to its ends.
    const int ms = std::clamp(Milliseconds, 0, 86399999);
    const int perSecond = std::clamp(PerSecond, 1, 1000);
    TTimeCode code;
    code.Hour = std::uint16_t(ms / 3600000);
    code.Minute = std::uint16_t(ms / 60000 % 60);
    code.Second = std::uint16_t(ms / 1000 % 60);
    code.Frame = std::uint16_t(ms % 1000 * perSecond / 1000);
    return code;
}

void TAnimatedPageRenderer::AdvanceTimeCode(TTimeCode& Code, int PerSecond)
{
    // Carries frame into second, second into minute and minute into hour, and the hour wraps at
    // 24: at 25 per second, 23:59:59 frame 24 becomes 00:00:00 frame 0.
    if (++Code.Frame < std::clamp(PerSecond, 1, 1000))
        return;
    Code.Frame = 0;
    if (++Code.Second < 60)
        return;
    Code.Second = 0;
    if (++Code.Minute < 60)
        return;
    Code.Minute = 0;
    Code.Hour = std::uint16_t((Code.Hour + 1) % 24);
}

double TAnimatedPageRenderer::timeCodeDays() const
{
    // The date of today with the frame counter's time, so "@DATE" fields show a real date.
    const QTime time(timeCode_.Hour % 24, timeCode_.Minute % 60, timeCode_.Second % 60,
        rate_.MillisecondOf(timeCode_.Frame));
    return DateTimeToDays(QDateTime(QDate::currentDate(), time));
}

// Returns the opacity in [0, 1] of clip frame n. It is 0 before TitleFrom F, rises over M frames,
// and then stays at 1, except for a clip that ends: that one fades out over M frames before its
// end E.
double TAnimatedPageRenderer::TitleAlpha(int n, int F, int M, int FrameCount, int LastFrameTime, bool Revers, bool Loop,
    bool LastFrameOnAir)
{
    // A clip without title delay and mixing is there in full from its first frame.
    if (F + M == 0)
        return 1;
    // With a delay but no mixing time the title comes in hard, over one frame.
    if (M <= 0)
        M = 1;
    if (n < F)
        return 0;
    // F = 10, M = 5: frame 12 gives (12 - 10) / 5 = 0.4.
    if (n < F + M)
        return double(n - F) / M;
    // A looping clip, or a forward clip that leaves its last frame on air, never fades out.
    if (Loop || (LastFrameOnAir && !Revers))
        return 1;
    // A negative LastFrameTime adds nothing, and a reversing clip plays its frames twice, so its
    // length is doubled.
    int T = FrameCount + std::max(0, LastFrameTime);
    if (Revers)
        T += FrameCount;
    // FrameCount 100, LastFrameTime 0, forward, F = 10, M = 5: E = 90, so frame 88 gives (90 - 88)
    // / 5 = 0.4 and frames past 90 give 0.
    const int E = T - F;
    if (n > E)
        return 0;
    if (n >= E - M)
        return double(E - n) / M;
    return 1;
}

// ---- set-up ---------------------------------------------------------------------------------------

QString FirstSequenceFrameName(const QString& PictureSource)
{
    // Gives the name of the first file of a numbered family: up to 8 trailing digits before the
    // suffix become zeros. "logo0123.tga" becomes "logo0000.tga", and a name with no digits comes
    // back as it is.
    const QFileInfo info(PictureSource);
    const QString suffix = info.suffix();
    QString base = suffix.isEmpty() ? PictureSource : PictureSource.left(PictureSource.size() - suffix.size() - 1);
    int digits = 0;
    while (digits < 8 && !base.isEmpty() && base.back().isDigit()) {
        base.chop(1);
        ++digits;
    }
    // No dot is added when there is no suffix, and an empty input gives an empty name, which
    // openPictureSequence tests for.
    return base + QString(digits, QLatin1Char('0')) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

void TAnimatedPageRenderer::openPictureSequence(FieldType& Field, bool Narrow)
{
    // Cleared first, so a field whose sequence cannot be opened is left with none, not with an
    // older one.
    Field.PictureSequence.reset();
    const QString first = FirstSequenceFrameName(ombrix::storedToUnicode(Field.PictureSource));
    if (first.isEmpty() || !QFileInfo(first).isFile())
        return;
    // The source loops from its first frame; Narrow passes the object's anamorphic setting.
    auto sequence = TTGASource::Create(false, first, Narrow, -1, -1, true, false, false, 0,
                                       TFrameSource::PlayerBufferCount);
    // A short family of pictures is read file by file as the time names them; a long one is worth
    // a running source that reads ahead.
    if (sequence && sequence->FrameCount() >= MinPictureSequenceFrames)
        Field.PictureSequence = std::move(sequence);
}

TAnimatedPageRenderer::TAnimatedPageRenderer(TTitle& Page, TMemoryLayer& Layer, TBitmap32& Frame, QObject* AudioOwner,
    const ombrix::ClockSource* TimerClock)
    : page_(Page)
    , layer_(Layer)
    , frame_(Frame)
    , timerClock_(TimerClock)
    , fetcher_(std::make_unique<TSourceFetcher>())
    , rate_(OutputFrameRate())
{
    // setUp runs first because the audio below needs the Items and their clip sources.
    setUp(Frame);
    for (auto& item : items_) {
        if (item->Kind == Role::Clip && item->Source) {
            // A clip's own sound, else the ".wav" beside it, plays on slot 1 with the picture.
            const TGrafika& object = *item->Object;
            const QString file = ombrix::localPathFromStored(ombrix::storedToUnicode(object.FileName));
            const QFileInfo info(file);
            const QString wav = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".wav");
            // Slot 1 carries the sound. A clip file is tried for its own sound, and a picture
            // sequence is not.
            if (!item->Sequence)
                layer_.OpenAudio(AudioOwner, file, 1, object.GetLoop(), true);
            // If nothing opened, the ".wav" with the same base name in the same folder is tried:
            // "intro.avi" looks for "intro.wav". A clip with neither leaves slot 1 closed.
            if (!layer_.IsAudioOpen(1)) {
                if (QFileInfo(wav).isFile())
                    layer_.OpenAudio(AudioOwner, wav, 1, object.GetLoop(), true);
                else if (!item->Sequence)
                    layer_.CloseAudio(1);
            }
            continue;
        }
        if (item->Kind != Role::Clock)
            continue;
        const TClock& clock = *item->Object->Clock();
        if (clock.SoundEnabled && !clock.SoundFile.isEmpty()) {
            // Opened paused; the thread starts it with the first frame.
            layer_.OpenAudio(AudioOwner, clock.SoundFile, 1, true, true);
            item->Sound = layer_.IsAudioOpen(1);
        }
    }
}

TAnimatedPageRenderer::~TAnimatedPageRenderer()
{
    // Unless a successor has taken the layer, a destroyed renderer clears its layer at the end.
    Stop(!Replaced);
    // endOfPlay, which stops the fetcher, runs only on the thread, so a renderer that never
    // started stops it here.
    if (!thread_.Started()) {
        // Never started: nothing was written, the layer is left as it was.
        fetcher_->Stop();
    }
    Join();
}

std::shared_ptr<TFieldValueBox> TAnimatedPageRenderer::ValueBox(TGrafika* Object) const
{
    // Gives null for an object that is not on the page and for one without a field, because only
    // field objects get a box.
    for (const auto& item : items_)
        if (item->Object == Object)
            return item->Box;
    return nullptr;
}

bool TAnimatedPageRenderer::TimerTextVisible() const
{
    // Only the first timer field counts.
    return !timers_.empty() && timers_.front()->Field->TextVisible;
}

std::vector<TGrafika*> TAnimatedPageRenderer::SocketFields() const
{
    std::vector<TGrafika*> fields;
    for (const auto& item : items_)
        if (item->Socket)
            fields.push_back(item->Object);
    return fields;
}

void TAnimatedPageRenderer::setUp(TBitmap32& Frame)
{
    // Each non-null object gets an Item, even one with no role, so compose can redraw it and
    // byLayer_ can find it.
    const QList<TGrafika*> objects = page_.Objects();
    for (TGrafika* object : objects) {
        if (!object)
            continue;
        auto item = std::make_unique<Item>();
        item->Object = object;
        switch (object->Kind()) {
        case gkVideo: {
            item->Kind = Role::Clip;
            // The fields wait for the latest title start among the clips; renderStep counts this
            // down.
            fieldDelay_ = std::max(fieldDelay_, object->GetTitleFrom());
            const QString suffix = QFileInfo(ombrix::storedToUnicode(object->FileName)).suffix().toLower();
            // A ".tga" or ".png" clip is a picture sequence: it has a start delay in renderClip
            // and no sound of its own.
            item->Sequence = suffix == QLatin1String("tga") || suffix == QLatin1String("png");
            // If the clip hook throws, the error is logged and the page plays on without that
            // clip.
            try {
                if (AnimationHooks().OpenClip)
                    item->Source = AnimationHooks().OpenClip(*object);
            } catch (const std::exception& e) {
                qCWarning(lcAnimation) << "clip" << object->FileName << ":" << e.what();
            }
            item->Playing = item->Source != nullptr;
            // The warning comes only when a file was named. It says "not found" when the file is
            // missing and "cannot be played" when it exists but gave no source.
            if (!item->Source && !object->FileName.trimmed().isEmpty()) {
                // The page plays on without its clip; the operator learns why the picture is not there.
                const QString file = ombrix::localPathFromStored(ombrix::storedToUnicode(object->FileName));
                tellOperator(QFileInfo(file).isFile()
                        ? QStringLiteral("Video file ") + file + QStringLiteral(" cannot be played!")
                        : QStringLiteral("Video file ") + file + QStringLiteral(" not found!"));
            }
            break;
        }
        case gkClock:
            // A page read from a file sizes an object's bitmap only when it paints the object, and
            // the first frame below leaves clocks to this player: sized here, or the face and the
            // hands are drawn into empty bitmaps and the clock never shows.
            if (object->Clock() && !object->SizeBitmap())
                qCWarning(lcAnimation) << "a clock of" << object->BoundsWidth() << "x" << object->BoundsHeight()
                                       << "pixels does not fit the memory for page objects; it is not shown";
            else if (object->Clock()) {
                item->Kind = Role::Clock;
                // The hands sit on a layer of their own over the face, so a new second redraws
                // only what moves.
                auto* hands = page_.Image32->Layers.Add<TPlainBitmapLayer>();
                hands->Location = object->Location;
                hands->Scaled = true;
                hands->Bitmap().SetSize(object->Bitmap().Width(), object->Bitmap().Height());
                hands->Bitmap().SetDrawMode(DrawMode::Blend);
                hands->Bitmap().Clear(0);
                hands->Visible = true;
                item->HandsLayer = hands;
                // The face bitmap starts empty; renderClock draws it with the first second.
                object->Bitmap().Clear(0);
            }
            break;
        case gkField:
            if (object->Field()) {
                item->Field = object->Field();
                // Every field object gets a box, including ones that setUpField later turns into
                // timers or masks.
                item->Box = std::make_shared<TFieldValueBox>();
            }
            break;
        case gkRoundedRectangle:
            // A rounded rectangle counts as motion for hasMotion_.
            hasMotion_ = true;
            break;
        default:
            break;
        }
        // The map is keyed by the object, so compose can find the Item of a page layer it passes
        // over.
        byLayer_[object] = item.get();
        items_.push_back(std::move(item));
    }
    // The fields are set up only after the loop, so a field's setup runs once fieldDelay_ already
    // holds the delay of every clip on the page.
    for (auto& item : items_)
        if (item->Field)
            setUpField(*item);

    // The first frame: every field's cycle from its start, the page painted as it goes to air.
    std::vector<std::pair<FieldType*, QByteArray>> muted;
    std::vector<std::pair<FieldType*, decltype(FieldType::OnGetValue)>> providers;
    for (auto& item : items_) {
        if (!item->Field)
            continue;
        FieldType& field = *item->Field;
        // Every field starts its cycle from frame 0 and active, so the first paint shows the start
        // of its effect.
        resetEffectCycle(field);
        field.SetEffectActive(true);
        // Sources read by the fetcher must not be read here on the GUI thread.
        if (item->Fetched || item->Socket) {
            muted.emplace_back(&field, field.Source);
            // The source is emptied only for this paint and put back right after Render.
            field.Source.clear();
        }
        // The value was taken above: asking again would pass over a provider's next value (a news
        // line would lose an item at every start).
        if (field.OnGetValue) {
            providers.emplace_back(&field, std::move(field.OnGetValue));
            field.OnGetValue = nullptr;
        }
    }
    // One paint of the whole page; its field refreshes and effect frames draw the pictures taken
    // into the first frame.
    page_.Render(false, false, true, true, false);
    for (auto& [field, source] : muted)
        field->Source = source;
    // The page's paint runs its fields' effect frames; the cycles start again with the first
    // frame that goes to air.
    for (auto& item : items_)
        if (item->Field)
            resetEffectCycle(*item->Field);
    for (auto& [field, provider] : providers)
        field->OnGetValue = std::move(provider);
    for (auto& item : items_) {
        if (item->Kind == Role::Roll || item->Kind == Role::Crawl) {
            // Sized after the page's paint, which gives a rolling field a strip of its own size.
            item->Field->StripBitmap.SetSize(item->Move.StripSize.width(), item->Move.StripSize.height());
            item->Field->StripBitmap.Clear(0);
            item->Object->Bitmap().Clear(0);
        }
        // A clip's picture comes from its source from the first frame on, so any painted picture
        // is removed.
        if (item->Kind == Role::Clip && item->Object->Bitmap().Width() > 0)
            item->Object->Bitmap().Clear(0);
        // The picture value is emptied, so the first fetched picture differs from it in
        // renderStatic and counts as new.
        if (item->Field)
            item->Field->SetPictureValue(QByteArray());
    }
    Frame.SetSize(layer_.GetWidth(), layer_.GetHeight());
    // frame_ starts as the whole page composed at the layer's size; later frames only recompose
    // changed rectangles.
    page_.ComposeRect(Frame.BoundsRect(), Frame);
    for (const TBitmapLayer* fixed : {page_.ScreenLayer, page_.TextLayer, page_.RaidesLayer}) {
        if (!fixed)
            continue;
        const TBitmap32& bitmap = fixed->Bitmap();
        const Color32* p = bitmap.Bits();
        const Color32* end = p + std::size_t(std::max(0, bitmap.Width())) * std::size_t(std::max(0, bitmap.Height()));
        // A fixed layer whose every pixel has a zero top byte is listed as blank. An empty bitmap
        // also counts, because all_of is true on an empty range.
        if (std::all_of(p, end, [](Color32 c) { return (c >> 24) == 0; }))
            blankLayers_.push_back(fixed);
    }
    // Nothing is recomposed until a render step marks its object.
    for (auto& item : items_)
        item->Object->RedrawCount = 0;
}

void TAnimatedPageRenderer::setUpField(Item& item)
{
    FieldType& field = *item.Field;
    TGrafika& object = *item.Object;
    // Classification goes in this order: timer, time mask, clock, and only then feed, still, crawl
    // or roll.
    field.FramesPerSecond = rate_.PerSecond();
    if (field.Mode >= FieldType::ModeRoll)
        hasMotion_ = true;
    const SourceKind::Entry& kind = SourceKind::Classify(field.Source);
    if (kind.Kind == SourceKind::Kind::Timer) {
        item.Kind = Role::Timer;
        item.Timer = std::make_unique<TTaimeris>(timerClock_);
        item.Timer->Stop();
        // "{...}" sets the reset value, and a value above 0 makes the timer count down:
        // "{00:10:00}" is 600 s, or 600/86400 of a day. "(...)" replaces the timer's format.
        const QByteArray reset = between(field.Source, '{', '}');
        if (!reset.isEmpty()) {
            item.Timer->ResetValue = parseTimeDays(reset);
            if (item.Timer->ResetValue > 0)
                item.Timer->SetCountDown(1);
        }
        const QByteArray format = between(field.Source, '(', ')');
        if (!format.isEmpty())
            item.Timer->Format = QString::fromLatin1(format);
        // Reset comes after ResetValue is set, so the timer starts from it.
        item.Timer->Reset();
        timers_.push_back(&item);
        return;
    }
    if (kind.Kind == SourceKind::Kind::TimeMask) {
        item.Kind = Role::TimeMask;
        field.SetText(QString());
        if (field.PictureVisible)
            openPictureSequence(field, object.GetAnamorphic());
        return;
    }
    if (kind.Kind == SourceKind::Kind::Clock) {
        item.Kind = Role::DateTime;
        return;
    }
    // Only a field with visible text listens to a feed; renderStatic takes its values from the
    // box.
    if (field.TextVisible && kind.Reader == SourceKind::Reader::Feed)
        item.Socket = true;
    // A database search field, or one whose text is hidden, plays as a still field.
    if (field.Type() == FieldType::ftSearchDBase || !field.TextVisible) {
        // No text of its own to move or to ask for; the picture its source names airs as on a
        // still page, so the source is read all the same.
        setUpStatic(item, kind);
        return;
    }
    const int W = object.BoundsWidth();
    const int H = object.BoundsHeight();
    const TNewFontDialog& style = field.GetFontDialog();
    // Looping holds for crawl-loop modes and up, and for any mode with the loop bit.
    item.Move.LoopText = field.Mode >= FieldType::ModeCrawlLoop || (field.Mode & FieldType::ModeLoop);
    if (field.Mode >= FieldType::ModeCrawl) {
        item.Kind = Role::Crawl;
        field.FrameCount = 0;
        item.Move.PreviousFont = std::make_unique<TNewFontDialog>();
        item.Move.PreviousFont->AssignStyle(&style);
        item.Move.CurrentFont = std::make_unique<TNewFontDialog>();
        item.Move.CurrentFont->AssignStyle(&style);
        item.Move.Tags = TextTags::CurrentTable();
        // The strip is ten line heights wider than the field's visible width, less one. A line
        // height of 40 and W = 800 give 1199 x H. When the strip does not fit, the field gets no
        // role and stays still.
        if (!stripFits(std::int64_t(StyledLineHeight(style)) * 10 + W - 1, H, item.Move.StripSize)) {
            item.Kind = Role::None;
            return;
        }
        const QString file = FieldSources::SourcePath(field.Source);
        // A missing file only warns; fillCrawlText then falls back on the field's text or its
        // provider.
        if (kind.Kind != SourceKind::Kind::None && !QFileInfo(file).isFile())
            tellOperator(QStringLiteral("Crawl source file ") + file + QStringLiteral(" not found!"));
        fillCrawlText(item);
        item.Move.Previous = ' ';
        item.Move.Index = 0;
        // Drawing starts 10 pixels past the right edge; the first character is drawn after the
        // space stored in Previous.
        item.Move.Position = W + 10;
        item.Move.Finished = false;
        return;
    }
    if (field.Mode >= FieldType::ModeRoll) {
        item.Kind = Role::Roll;
        const int L = std::max(1, StyledLineHeight(style));
        // For a roll, Previous holds the line height that renderRoll reads.
        item.Move.Previous = L;
        // Three line heights below the field give room for the next line. H = 200 and L = 40 give
        // 200 - 1 + 120 = 319 rows.
        if (!stripFits(W, std::int64_t(H) - 1 + std::int64_t(3) * L, item.Move.StripSize)) {
            item.Kind = Role::None;
            return;
        }
        const QString file = FieldSources::SourcePath(field.Source);
        if (QFileInfo(file).isFile())
            FieldSources::ReloadSourceText(field);
        else if (kind.Kind != SourceKind::Kind::None)
            tellOperator(QStringLiteral("Roll source file ") + file + QStringLiteral(" not found!"));
        // Kept here: the page's refresh lays a field's own lines out anew.
        field.SplitTextLines(field.GetText(), W, field.GetWordWrap(), item.Move.Lines, field.GetAutoKerning(),
            field.GetKerning(), style);
        // The empty line left after the last one separates the end of the text from a new lap.
        item.Move.Lines.append(QString());
        item.Move.Index = 0;
        // The first line is drawn at the bottom edge of the visible area and scrolls in from
        // there.
        item.Move.Position = H;
        item.Move.Finished = false;
        return;
    }
    setUpStatic(item, kind);
    if (field.OnGetValue) {
        QString text = field.GetText();
        // The provider is asked once here; the set-up paint then leaves it alone, so the value
        // taken here is not passed over.
        field.OnGetValue(&field, text);
        field.SetText(text);
    }
}

void TAnimatedPageRenderer::setUpStatic(Item& item, const SourceKind::Entry& kind)
{
    item.Kind = Role::Static;
    item.Web = kind.Kind == SourceKind::Kind::Web;
    if (kind.Reader == SourceKind::Reader::Source) {
        // The fetcher reads the source on its own thread and posts the results into the field's
        // box; renderStatic takes them from there.
        item.Fetched = true;
        fetcher_->Add(*item.Field, item.Box);
    }
}

void TAnimatedPageRenderer::fillCrawlText(Item& item)
{
    FieldType& field = *item.Field;
    const QString file = FieldSources::SourcePath(field.Source);
    // A classified source whose file exists is read again for each lap. Otherwise a provider is
    // asked, and with neither the field's text runs again.
    if (SourceKind::Classify(field.Source).Kind != SourceKind::Kind::None && QFileInfo(file).isFile()) {
        FieldSources::ReloadSourceText(field);
    } else if (field.OnGetValue) {
        QString text = field.GetText();
        field.OnGetValue(&field, text);
        field.SetText(text);
    }
    // The trailing space keeps one lap's end apart from the next lap's start.
    item.Move.Text = field.GetText() + QLatin1Char(' ');
    item.Move.TextIndex = 0;
}

// ---- the loop -------------------------------------------------------------------------------------

void TAnimatedPageRenderer::Start()
{
    // A renderer plays only once: a second Start, or a Start after run has ended, does nothing.
    if (thread_.Started() || finished_)
        return;
    // The fetcher starts before the loop, so readings can arrive by the first frames.
    fetcher_->Start();
    thread_.Start([this] { run(); });
}

void TAnimatedPageRenderer::Stop(bool ClearAtEnd)
{
    // The flag is only ever set: a Stop(false) after a Stop(true) does not stop the clear.
    if (ClearAtEnd)
        clearAtEnd_ = true;
    thread_.Stop();
}

void TAnimatedPageRenderer::Join()
{
    thread_.Join();
}

void TAnimatedPageRenderer::run()
{
    layer_.RunAudio(1);
    layer_.RunAudio(2);
    const QTime now = QTime::currentTime();
    // The time code starts at the wall clock's time of day.
    timeCode_ = TimeCodeAt(now.msecsSinceStartOfDay(), rate_.PerSecond());
    // The slot was free when the frame was rendered; a writer that took it since makes this frame
    // drop, and the next one is rendered for the time it is shown at.
    ProducerLoop::Rules rules;
    rules.PauseMs = RenderPollMs;
    ProducerLoop loop(thread_.StopFlag(), rules);
    bool first = true;
    double started = 0;
    try {
        loop.Run(
            layer_,
            [&](LayerWriter::Paint& paint) {
                AdvanceTimeCode(timeCode_, rate_.PerSecond());
                const int clockMs = QTime::currentTime().msecsSinceStartOfDay();
                // The code is turned back into milliseconds. At 25 per second a drift of more than
                // 200 ms, about 5 frames, puts it back on the clock.
                const int codeMs = ((timeCode_.Hour * 60 + timeCode_.Minute) * 60 + timeCode_.Second) * 1000
                    + rate_.MillisecondOf(timeCode_.Frame);
                if (std::abs(clockMs - codeMs) > ResyncMs)
                    timeCode_ = TimeCodeAt(clockMs, rate_.PerSecond());
                started = loop.ElapsedMs();
                applyCommands();
                // Each render step that still has something to show sets alive_ again. A frame
                // where none does ends the play.
                alive_ = false;
                renderStep();
                if (!alive_)
                    return ProducerLoop::Made::End;
                // When no object changed, nothing is painted and the slot keeps its last frame.
                if (!compose())
                    return ProducerLoop::Made::Nothing;
                // The paint runs only when the slot is written; it copies frame_ into the slot.
                paint = [this](std::uint8_t* slot) { layer_.PaintFrame(slot, &frame_); };
                return ProducerLoop::Made::Frame;
            },
            [&](bool written) {
                // A first-frame callback fires once, after the first frame actually written;
                // frames that drop do not count.
                if (written) {
                    ++FramesWritten;
                    if (first && OnFirstFrame) {
                        first = false;
                        OnFirstFrame();
                    }
                }
                layer_.SetOnAir(1);
                // The time from the start of the render to the end of the write, dropped frames
                // included.
                const double ms = loop.ElapsedMs() - started;
                FrameMs = ms;
                TotalFrameMs = TotalFrameMs + ms;
                ++FramesRendered;
                return true;
            });
    } catch (const std::exception& e) {
        // A failing frame ends the play with a log line; endOfPlay and OnEnded still run.
        qCWarning(lcAnimation) << "layer" << layer_.Number() << ": the page stopped:" << e.what();
    }
    endOfPlay(loop);
    // finished_ is set before OnEnded, so the callback already sees the renderer as finished.
    finished_ = true;
    if (OnEnded)
        OnEnded();
}

void TAnimatedPageRenderer::endOfPlay(ProducerLoop& loop)
{
    // The fetcher is asked to stop before the layer ends, and it is joined only after.
    fetcher_->Stop();
    layer_.CloseAudio(1);
    layer_.CloseAudio(2);
    // A successor writes the layer: it is left as it is. A page stopped from outside is cleared; one
    // that came to rest by itself keeps its last picture, off air only when that is empty.
    loop.End(layer_, Replaced ? ProducerLoop::Ending::Keep
                              : clearAtEnd_ ? ProducerLoop::Ending::Clear : ProducerLoop::Ending::Rest);
    fetcher_->Join();
}

void TAnimatedPageRenderer::applyCommands()
{
    // Each command is taken with exchange, so a command posted once is applied once. A field at
    // speed 8 with a delta of +3 ends at 9.
    if (const int delta = speedDelta_.exchange(0)) {
        for (auto& item : items_)
            if (item->Field)
                item->Field->Speed = std::uint8_t(std::clamp(int(item->Field->Speed) + delta, 0, 9));
    }
    const bool stopWait = stopWait_.exchange(false);
    const bool playWait = playWait_.exchange(false);
    const bool resetVideo = resetVideo_.exchange(false);
    for (auto& item : items_) {
        if (item->Field) {
            // The flags are only set here; what they do falls to the field's effect cycle.
            if (stopWait)
                item->Field->ValuePending = 1;
            if (playWait)
                item->Field->RestartPending = 1;
        }
        if (item->Source) {
            if (stopWait)
                item->Source->SetStopHold(true);
            // A rewind also restarts the sequence's start delay, because FrameCounter goes back to
            // 0.
            if (resetVideo) {
                item->Source->Rewind();
                item->Playing = true;
                item->FrameCounter = 0;
            }
        }
    }
    const int commands = timerCommands_.exchange(0);
    // -1 means no change to visibility was asked for.
    const int visible = timerVisible_.exchange(-1);
    for (Item* item : timers_) {
        TTaimeris& timer = *item->Timer;
        // The bits are applied in a fixed order: reset, direction, halt, run. A halt and a run
        // posted together leave the timer running.
        if (commands & TimerReset)
            timer.Reset();
        if (commands & TimerCountDown)
            timer.SetCountDown(1);
        if (commands & TimerCountUp)
            timer.SetCountDown(0);
        if (commands & TimerHalt)
            timer.Stop();
        if (commands & TimerRun)
            timer.Start();
        if (visible >= 0)
            item->Field->TextVisible = std::uint8_t(visible);
    }
}

int TAnimatedPageRenderer::step(const FieldType& field) const
{
    if (Paused)
        return 0;
    // Speed 0 moves 1 pixel per field of the frame and speed 9 moves 10; each frame moves twice
    // that. Paused moves nothing.
    return std::clamp(int(field.Speed) + 1, 1, 10);
}

// ---- the render step ------------------------------------------------------------------------------

void TAnimatedPageRenderer::renderStep()
{
    for (auto& entry : items_) {
        Item& item = *entry;
        // Each field item passed while the delay lasts takes one off it and is skipped; the page
        // stays alive meanwhile.
        if (item.Field && fieldDelay_ >= 1) {
            // Fields wait for the clips' titles to come in.
            --fieldDelay_;
            alive_ = true;
            continue;
        }
        switch (item.Kind) {
        case Role::Clip: renderClip(item); break;
        case Role::Clock: renderClock(item); break;
        case Role::Timer: renderTimer(item); break;
        case Role::DateTime: renderDateTime(item); break;
        case Role::TimeMask: renderTimeMask(item); break;
        case Role::Static: renderStatic(item); break;
        case Role::Roll: renderRoll(item); break;
        case Role::Crawl: renderCrawl(item); break;
        case Role::None: break;
        }
    }
}

void TAnimatedPageRenderer::resetEffectCycle(FieldType& field)
{
    // TypedChars -1 and the times copied from the field start the effect from its beginning.
    field.FrameCount = 0;
    field.EffectShowTime = field.ShowTime;
    field.ValuePending = 0;
    field.RestartPending = 0;
    field.EffectStartTime = field.StartTime;
    field.TypedChars = -1;
}

bool TAnimatedPageRenderer::effectFrame(FieldType& field)
{
    const auto& hook = AnimationHooks().RenderEffectFrame;
    // An installed hook wins; without one the default field renderer draws.
    const bool drawn = hook ? hook(field) : FieldEffectFrame(field);
    // A value shown with no end repeats its picture: the page is at rest there.
    return drawn && !field.EffectWaiting();
}

void TAnimatedPageRenderer::refreshField(FieldType& field)
{
    // The value is already in the field: the refresh only lays it out and draws it.
    const QByteArray source = field.Source;
    // Sources that the fetcher or a socket read are emptied, so UpdateNow only lays out the value
    // that is already set.
    const SourceKind::Reader reader = SourceKind::Classify(source).Reader;
    if (reader == SourceKind::Reader::Source || reader == SourceKind::Reader::Feed)
        field.Source.clear();
    // Nor asks its value provider: each ask moves a provider on (the next news item).
    decltype(FieldType::OnGetValue) provider = std::move(field.OnGetValue);
    field.OnGetValue = nullptr;
    field.UpdateNow();
    // The provider and the source go back as they were, so the next renderStatic asks the provider
    // again.
    field.OnGetValue = std::move(provider);
    field.Source = source;
}

bool TAnimatedPageRenderer::crawlRunning() const
{
    for (const auto& item : items_)
        if (item->Kind == Role::Crawl && (!item->Move.Finished || item->Move.Position >= 0))
            return true;
    return false;
}

void TAnimatedPageRenderer::renderClip(Item& item)
{
    if (!item.Playing || !item.Source)
        return;
    TGrafika& object = *item.Object;
    TFrameSource& source = *item.Source;
    // A picture sequence stays empty for StartTime frames, counted in FrameCounter; the page stays
    // alive meanwhile.
    if (item.Sequence && item.FrameCounter < object.GetStartTime()) {
        ++item.FrameCounter;
        object.Bitmap().Clear(0);
        object.RedrawCount = RedrawFrames;
        alive_ = true;
        return;
    }
    // Hold decision: a clip waiting for the crawl text ends with it.
    enum { End, Hold, Next } decision = Next;
    // LastFrameTime -1 ties the clip to the crawl. With no crawl running, a reversing clip that
    // does not loop goes on and any other clip ends. While a crawl runs, a clip that does not loop
    // holds at its last frame.
    if (object.GetLastFrameTime() == -1) {
        if (!crawlRunning()) {
            decision = source.Revers() && !source.Loop() ? Next : End;
        } else if (!source.Loop()) {
            // With 100 frames, a forward clip holds once 99 have been delivered; a reversing clip
            // holds only after all 100.
            const bool atLast = source.Revers() ? source.Delivered() >= source.FrameCount()
                                                : source.Delivered() + 1 >= source.FrameCount();
            decision = atLast ? Hold : Next;
        }
    }
    // A Hold draws nothing new and does not set alive_, so the clip alone does not keep the page
    // playing.
    if (decision == End) {
        // LoopToEnd keeps the last picture on air; otherwise the clip stops and its picture is
        // cleared.
        if (!object.GetLoopToEnd()) {
            item.Playing = false;
            object.Bitmap().Clear(0);
        }
        object.RedrawCount = RedrawFrames;
        alive_ = true;
    } else if (decision == Next) {
        // A negative result means the source has no more frames, so the clip stops playing.
        if (source.GetNextFrame(&object.Bitmap()) < 0)
            item.Playing = false;
        object.RedrawCount = RedrawFrames;
        alive_ = true;
    }
    if (item.Sequence)
        ++item.FrameCounter;
}

void TAnimatedPageRenderer::renderClock(Item& item)
{
    TClock& clock = *item.Object->Clock();
    const bool shown = clock.SecondHandShown || clock.MinuteHandShown || clock.HourHandShown
        || clock.QuarterMarks.Shown || clock.HourMarks.Shown || clock.MinuteMarks.Shown;
    // A clock with no hands and no marks shown does nothing, and it does not keep the page alive.
    if (!shown)
        return;
    TTimeCode time;
    TClock::ShiftTimeCode(timeCode_, time, clock.TimeOffset, rate_.PerSecond());
    // Face and hands are redrawn only when the second changes; the frames in between recompose the
    // same bitmaps.
    if (time.Second != item.LastSecond) {
        item.LastSecond = time.Second;
        TBitmap32& face = item.Object->Bitmap();
        face.Clear(0);
        clock.DrawFaceOnBitmap(0, 0, &face);
        TBitmap32& hands = item.HandsLayer->Bitmap();
        hands.SetSize(face.Width(), face.Height());
        hands.Clear(0);
        const int h = time.Hour, m = time.Minute, s = time.Second;
        // The angles are degrees counter-clockwise from three o'clock, in integer steps. At
        // 3:30:00 the hour hand is at (450 - 90 - 15) % 360 = 345, the minute hand at 270 and the
        // second hand at 90, which is twelve.
        const double hour = (450 - h * 30 - m / 2) % 360;
        const double minute = (450 - m * 6 - s / 10) % 360;
        const double second = (450 - s * 6) % 360;
        clock.DrawHandsOnBitmap(0, 0, &hands, second, minute, hour);
    }
    item.Object->RedrawCount = RedrawFrames;
    alive_ = true;
    if (item.Sound) {
        // The clock's sound starts again at its point in every minute.
        int start = clock.SoundLoopStart;
        // A negative loop start counts back from the end of the minute: -5000 becomes 55000, so
        // the sound restarts at second 55.
        if (start < 0)
            start += 60000;
        const int at = time.Second * 1000 + rate_.MillisecondOf(time.Frame);
        // The sound restarts on the frame that lies within one frame of that point in the minute.
        if (std::abs(start - at) < rate_.FrameMs())
            layer_.SetAudioPosition(1, 0);
    }
}

void TAnimatedPageRenderer::renderTimer(Item& item)
{
    FieldType& field = *item.Field;
    TTaimeris& timer = *item.Timer;
    timer.Update();
    const QString text = FormatTimeMask(timer.Format, false, timer.Value, rate_.PerSecond());
    if (text != item.TimerText) {
        item.TimerText = text;
        // The callback gets the text only when it changes, not on every frame.
        if (OnTimerText)
            OnTimerText(text);
    }
    alive_ = true;
    item.Object->RedrawCount = RedrawFrames;
    if (field.TextVisible) {
        // The timer's format stands in for the source while the mask is drawn.
        const QByteArray source = field.Source;
        // RenderTimeMask reads its format from the source, so the timer's format stands there
        // while it draws and the old source is put back after.
        field.Source = "^" + timer.Format.toLatin1();
        field.RenderTimeMask(timer.Value);
        field.Source = source;
        if (effectFrame(field))
            item.Object->RedrawCount = 1;
    } else {
        // A hidden timer keeps running but airs an empty bitmap.
        item.Object->Bitmap().Clear(0);
    }
}

void TAnimatedPageRenderer::renderDateTime(Item& item)
{
    FieldType& field = *item.Field;
    const double now = timeCodeDays();
    const QString text = field.FormatTimeValue(now);
    // The field is updated only when its formatted text changes, so an "hh:mm" field updates once
    // a minute.
    if (text != field.GetText()) {
        alive_ = true;
        field.UpdateAt(now);
        item.Object->RedrawCount = RedrawFrames;
    }
    if (effectFrame(field)) {
        item.Object->RedrawCount = std::max(item.Object->RedrawCount, 1);
        alive_ = true;
    }
}

void TAnimatedPageRenderer::renderTimeMask(Item& item)
{
    FieldType& field = *item.Field;
    // A time mask keeps the page alive for as long as it plays.
    alive_ = true;
    const double now = timeCodeDays();
    const QString text = field.FormatTimeValue(now);
    if (field.TextVisible && text != field.GetText()) {
        // now - floor(now) is the time of day as a part of a day: 18:00 is 0.75.
        field.RenderTimeMask(now - std::floor(now));
        field.SetText(text);
        item.Object->RedrawCount = std::max(item.Object->RedrawCount, 1);
    }
    // The formatted time, in Latin-1, also serves as the picture value, so a new time can name a
    // new picture.
    const QByteArray picture = text.toLatin1();
    if (field.PictureVisible && field.PictureValue != picture) {
        field.RenderTimeMask(now - std::floor(now));
        field.SetPictureValue(picture);
        item.Object->RedrawCount = std::max(item.Object->RedrawCount, 1);
    }
    if (effectFrame(field))
        item.Object->RedrawCount = std::max(item.Object->RedrawCount, 1);
}

void TAnimatedPageRenderer::renderStatic(Item& item)
{
    FieldType& field = *item.Field;
    TGrafika& object = *item.Object;
    if (field.OnGetValue) {
        QString value = field.GetText();
        field.OnGetValue(&field, value);
        if (value != field.GetText()) {
            // A new value from the provider waits while an effect runs. Otherwise it is shown at
            // once and the effect cycle starts again.
            if (field.EffectActive) {
                field.ValuePending = 1;
            } else {
                field.SetText(value);
                resetEffectCycle(field);
                field.SetEffectActive(true);
            }
        }
        // A fed field lives as long as its feed.
        object.RedrawCount = RedrawFrames;
        alive_ = true;
    }
    // Looked at before the value is taken: a first reading posted after the take is this
    // field's value from the next frame on, not a missing one now.
    const bool read = item.Fetched && item.Box->Fetched;
    QString text;
    QByteArray picture;
    // A fetched result is applied only when its text or picture differs from what the field shows,
    // so the same reading does not restart the effect.
    if (item.Fetched && item.Box->TakeFetched(text, picture)
        && (text != field.GetText() || picture != field.PictureValue)) {
        field.SetText(text);
        field.SetPictureValue(picture);
        object.RedrawCount = RedrawFrames;
        alive_ = true;
        // A new reading that arrives during an effect changes the value but does not restart the
        // cycle.
        if (!field.EffectActive) {
            resetEffectCycle(field);
            field.SetEffectActive(true);
        }
    }
    if (item.Socket) {
        if (std::optional<QString> value = item.Box->TakeSocketValue()) {
            // A socket value takes the field at once, even in the middle of a cycle; the cycle is
            // not reset.
            field.SetText(*value);
            field.SetEffectActive(true);
            // The new value goes out even while the field waits in its show time.
            object.RedrawCount = RedrawFrames;
        }
        // A socket field waits for its values for as long as the page plays.
        alive_ = true;
    }
    // A field whose first reading has not come yet still waits for it.
    if (item.Fetched && !item.Box->Fetched)
        alive_ = true;
    // The missing-picture note comes only after a first reading, so a field is not reported before
    // its value has come.
    if (read)
        notePictureMissing(item);
    if (item.Web)
        alive_ = true;
    if (field.EffectActive) {
        // The layout is done again on each frame of an active effect, from the value already in
        // the field.
        refreshField(field);
        if (effectFrame(field)) {
            object.RedrawCount = RedrawFrames;
            alive_ = true;
        }
    }
}

void TAnimatedPageRenderer::notePictureMissing(Item& item)
{
    const FieldType& field = *item.Field;
    // Each distinct picture value is looked at once, so a value that comes back every frame is
    // logged only once.
    if (!field.PictureVisible || (item.PictureNoted && item.NotedPicture == field.PictureValue))
        return;
    item.PictureNoted = true;
    item.NotedPicture = field.PictureValue;
    const QString value = ombrix::storedToUnicode(field.PictureValue);
    // The refresh falls back on the field's own picture when the value names none.
    if (FieldPictureExists(value) || FieldPictureExists(ombrix::storedToUnicode(field.PictureSource)))
        return;
    const QString name = ombrix::elidedForLog(ombrix::ansiToUnicode(field.Name));
    const QString source = ombrix::elidedForLog(ombrix::storedToUnicode(field.Source));
    // The log tells apart a source that gave no picture from one that named a file that cannot be
    // found.
    if (value.trimmed().isEmpty())
        qCWarning(lcAnimation).noquote() << "field" << name << "airs no picture: its source" << source
                                         << "gave none";
    else
        qCWarning(lcAnimation).noquote() << "field" << name << "airs no picture: picture not found:"
                                         << ombrix::elidedForLog(value) << "(read from" << source + QLatin1Char(')');
}

void TAnimatedPageRenderer::renderRoll(Item& item)
{
    FieldType& field = *item.Field;
    TGrafika& object = *item.Object;
    Motion& move = item.Move;
    const int s = step(field);
    const int H = object.Bounds().bottom() - object.Bounds().top();
    const int L = move.Previous;
    TBitmap32& strip = field.StripBitmap;
    // A new line is drawn once the last one has risen into the strip, that is once Position < H +
    // L, so the lines follow one another with no gap.
    if (move.Position < H + L && !move.Finished && !move.Lines.isEmpty()) {
        const int top = field.GetLeading() + move.Position;
        // The line is drawn at the leading plus Position in the strip, and the alignment is capped
        // at 2.
        DrawStyledText(QRect(QPoint(0, top), QPoint(strip.Width(), top + L)),
            move.Lines.value(move.Index), &strip, object.GetAnamorphic(), std::min<int>(field.GetAlignment(), 2),
            field.GetKerning(), field.GetFontDialog());
        // At the end of the lines a looping roll starts over and any other roll is marked
        // finished.
        if (++move.Index >= move.Lines.size()) {
            if (move.LoopText)
                move.Index = 0;
            else
                move.Finished = true;
        }
        move.Position += L;
    }
    // Once the text has ended and its last line has passed the top, Position is negative: the roll
    // returns without setting alive_ and ends.
    if (move.Position < 0)
        return;
    TBitmap32& target = object.Bitmap();
    const int rows = std::min(target.Height(), strip.Height());
    const int columns = std::min(target.Width(), strip.Width());
    for (int j = 0; j < rows; ++j) {
        // The two fields of a frame lie one step apart, so the motion is smooth on an interlaced output.
        const int from = ((object.Bounds().top() + j) & 1) ? std::min(j + s, strip.Height() - 1) : j;
        std::memcpy(target.ScanLine(j), strip.ScanLine(from), std::size_t(columns) * 4);
    }
    object.RedrawCount = RedrawFrames;
    alive_ = true;
    // The strip and Position move up together by 2 * s rows, one step for each field of the frame.
    scrollUp(strip, 2 * s);
    move.Position -= 2 * s;
}

void TAnimatedPageRenderer::renderCrawl(Item& item)
{
    FieldType& field = *item.Field;
    TGrafika& object = *item.Object;
    Motion& move = item.Move;
    // A crawl waits StartTime frames before its first step, counted in the field's FrameCount.
    ++field.FrameCount;
    if (field.FrameCount < field.StartTime) {
        object.RedrawCount = RedrawFrames;
        alive_ = true;
        return;
    }
    const int s = step(field);
    const int W = object.BoundsWidth();
    TBitmap32& strip = field.StripBitmap;
    // A strip can take a bounded number of characters per frame; a character wider than the
    // strip's spare room still ends the loop.
    for (int guard = 0; guard < 4096; ++guard) {
        // Characters are added until the drawn text reaches s pixels past the visible width, or
        // the text has ended; then one step is copied and the strip moves left.
        if (move.Position >= W + s || move.Finished) {
            if (move.Position < 0)
                return;
            TBitmap32& target = object.Bitmap();
            const int rows = std::min(target.Height(), strip.Height());
            // columns leaves out the last s strip columns, so the odd rows, which read from s,
            // stay inside the strip.
            const int columns = std::min(W, std::min(target.Width(), strip.Width() - s));
            for (int j = 0; j < rows && columns > 0; ++j) {
                const int from = ((object.Bounds().top() + j) % 2 == 1) ? s : 0;
                std::memcpy(target.ScanLine(j), strip.ScanLine(j) + from, std::size_t(columns) * 4);
            }
            object.RedrawCount = RedrawFrames;
            alive_ = true;
            // The strip and Position move 2 * s pixels left. A finished crawl returns at the check
            // above once Position is below 0.
            shiftLeft(strip, 2 * s);
            move.Position -= 2 * s;
            return;
        }
        // A looping crawl reads its text again at the end; any other crawl is marked finished.
        if (move.TextIndex >= move.Text.size()) {
            if (move.LoopText)
                fillCrawlText(item);
            else
                move.Finished = true;
        }
        // After the end a space is drawn. Faces are drawn one character late, so this puts down
        // the face of the last real character.
        QChar c = QLatin1Char(' ');
        QString picture;
        if (!move.Finished && move.TextIndex < move.Text.size()) {
            qsizetype at = move.TextIndex;
            // A tag at the index moves at past it and may change CurrentFont or give a picture.
            if (move.Tags)
                ApplyTextCodesAt(*move.Tags, move.Text, at, picture, move.CurrentFont.get());
            if (at != move.TextIndex) {
                // A tag stands as one space; its picture follows it.
                move.TextIndex = int(at);
            } else {
                c = move.Text.at(move.TextIndex++);
                // A line break draws nothing but still counts toward the guard.
                if (c == QLatin1Char('\n'))
                    continue;
                if (c == QLatin1Char('\r'))
                    c = QLatin1Char(' ');
            }
        }
        drawCrawlChar(item, c);
        // The picture goes right after the space that stands for its tag.
        if (!picture.isEmpty() && TextTags::IsPictureFile(picture))
            drawInlinePicture(item, picture);
    }
}

void TAnimatedPageRenderer::drawCrawlChar(Item& item, QChar c)
{
    FieldType& field = *item.Field;
    Motion& move = item.Move;
    TBitmap32& strip = field.StripBitmap;
    const TNewFontDialog& style = move.CurrentFont ? *move.CurrentFont : field.GetFontDialog();
    const bool narrow = item.Object->GetAnamorphic();
    const int lineHeight = StyledLineHeight(style);
    int v = 0;
    // Centred text sits at the rounded middle of the strip: a strip of 100 and a line of 41 give v
    // = 30.
    if (field.GetVerticalAlignment() == FieldType::VAlignCentre)
        v = int(std::nearbyint((strip.Height() - lineHeight) / 2.0));
    else if (field.GetVerticalAlignment() == FieldType::VAlignBottom)
        v = strip.Height() - lineHeight;
    const int top = v + field.GetLeading();
    const int x = move.Position;
    // The new character starts one advance of the previous character, plus the kerning, to the
    // right. From Position 800, after a space 10 wide with no kerning, it starts at 810.
    const int x2 = x + MeasureCharWidth(move.PreviousFont->Font(), QChar(move.Previous), narrow) + field.GetKerning();
    const int extra = 2 * style.BorderSize() + style.ShadowSize();
    const int width = MeasureCharWidth(style.Font(), c, narrow) + extra;
    const QRect cell(QPoint(x2, top), QPoint(x2 + width, top + lineHeight - 1));
    // Only the shadow and the border of the new character are drawn now; its face comes with the
    // next character.
    DrawCharShadowOnBitmap32(cell, c, &strip, narrow, style);
    DrawCharBorderOnBitmap32(cell, c, &strip, narrow, style);
    // Each face goes over its right neighbour's shadow and border.
    const int previousWidth = MeasureCharWidth(move.PreviousFont->Font(), QChar(move.Previous), narrow) + extra;
    const QRect previousCell(QPoint(x, top), QPoint(x + previousWidth, top + lineHeight - 1));
    // The previous character's face goes on last, in its own style, over the shadow and border
    // just drawn to its right.
    DrawCharForegroundOnBitmap32(previousCell, QChar(move.Previous), &strip, narrow, *move.PreviousFont);
    // The current style is copied, so the next face is drawn in the style this character was
    // measured with.
    move.PreviousFont->AssignStyle(&style);
    move.Previous = c.unicode();
    // Position now holds the new character's left edge, which the next call measures from.
    move.Position = x2;
}

void TAnimatedPageRenderer::drawInlinePicture(Item& item, const QString& path)
{
    FieldType& field = *item.Field;
    Motion& move = item.Move;
    TBitmap32& strip = field.StripBitmap;
    TBitmap32 picture;
    // A path that failed once is not tried again while this renderer plays.
    if (missingPictures_.contains(path))
        return;
    if (!LoadPictureForAir(-1, -1, path, item.Object->GetAnamorphic(), picture)) {
        // Named once per take: the crawl passes the same code again on every lap.
        missingPictures_.insert(path);
        return;
    }
    // A picture that loads but is empty is simply skipped.
    if (picture.Empty())
        return;
    int top = 0;
    if (field.GetVerticalAlignment() == FieldType::VAlignCentre)
        top = int(std::nearbyint((strip.Height() - picture.Height()) / 2.0));
    else if (field.GetVerticalAlignment() == FieldType::VAlignBottom)
        top = strip.Height() - picture.Height();
    TBitmap32 drawn = picture;
    // The picture is blended onto the strip through a copy, so the loaded bitmap keeps its own
    // draw mode.
    drawn.SetDrawMode(DrawMode::Blend);
    strip.Draw(move.Position, top, drawn);
    // The text after the picture starts at its right edge, but never past the strip's last column.
    move.Position = std::min(move.Position + picture.Width(), strip.Width() - 1);
}

// ---- compose --------------------------------------------------------------------------------------

bool TAnimatedPageRenderer::compose()
{
    // Each item marked for redraw has its rectangle cleared, and the page's layers from the third
    // up are blended over it again. The call reports whether any rectangle was drawn.
    bool any = false;
    const TLayerCollection& layers = page_.Image32->Layers;
    for (auto& entry : items_) {
        TGrafika& object = *entry->Object;
        if (object.RedrawCount <= 0)
            continue;
        // One frame of the item's redraw count is used up even when its rectangle lies off the
        // frame.
        --object.RedrawCount;
        const QRect r = object.Bounds().intersected(frame_.BoundsRect());
        if (r.isEmpty())
            continue;
        any = true;
        frame_.FillRectS(r, 0);
        double own = 1;
        // A redrawn clip passes its own title opacity on to the layers above it.
        if (entry->Kind == Role::Clip && entry->Source) {
            const TFrameSource& s = *entry->Source;
            own = std::min(1.0, TitleAlpha(s.Delivered(), object.GetTitleFrom(), object.GetMixingTime(),
                s.FrameCount(), s.LastFrameTime(), s.Revers(), s.Loop(), s.LastFrameOnAir()));
        }
        int alpha = 255;
        // The two lowest fixed layers never go to air from here.
        for (int i = 2; i < layers.Count() && alpha > 0; ++i) {
            TBitmapLayer* layer = layers.Items(i);
            // Hidden and empty layers are skipped, and so are blended layers that were blank at
            // set-up.
            if (!layer || !layer->Visible || layer->Bitmap().Empty()
                || (layer->Bitmap().DrawMode() == DrawMode::Blend
                    && std::find(blankLayers_.begin(), blankLayers_.end(), layer) != blankLayers_.end()))
                continue;
            TBitmap32& bitmap = layer->Bitmap();
            const int left = int(std::nearbyint(layer->Location.left()));
            const int top = int(std::nearbyint(layer->Location.top()));
            const QRect area(left, top, bitmap.Width(), bitmap.Height());
            const QRect b = area.intersected(r);
            if (!b.isEmpty()) {
                const std::uint8_t master = bitmap.MasterAlpha();
                const CombineMode combine = bitmap.CombineMode();
                // The layer is blended at the fade alpha; its own master alpha and combine mode
                // are put back after each blend.
                bitmap.SetMasterAlpha(std::uint8_t(master * alpha / 255));
                // Laid on as the whole-page composition does, so a recomposed rectangle matches.
                bitmap.SetCombineMode(CombineMode::Merge);
                BlendRect(frame_, b, bitmap, bitmap.DrawMode(), b.top() - top, b.left() - left);
                bitmap.SetCombineMode(combine);
                bitmap.SetMasterAlpha(master);
            }
            // Layers above a clip fade with it.
            auto found = byLayer_.find(layer);
            // Passing a clip's layer sets the alpha of every layer above it to the lower of the
            // two opacities. An item redrawn at title 0.5 halves them, and at 0 the loop stops.
            if (found != byLayer_.end() && found->second->Kind == Role::Clip && found->second->Source) {
                const TFrameSource& s = *found->second->Source;
                const TGrafika& clip = *found->second->Object;
                const double title = TitleAlpha(s.Delivered(), clip.GetTitleFrom(), clip.GetMixingTime(),
                    s.FrameCount(), s.LastFrameTime(), s.Revers(), s.Loop(), s.LastFrameOnAir());
                alpha = int(std::nearbyint(std::min(own, title) * 255));
            }
        }
    }
    return any;
}
