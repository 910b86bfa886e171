#include "page/dialogs/FieldSetupValues.h"

#include "medialib/text/TNewFontDialog.h"
#include "medialib/text/TextDecoding.h"
#include "medialib/pictures/PictureCodecs.h"
#include "medialib/settings/TTntMemIniFile.h"
#include "page/fields/FieldEffect.h"
#include "page/fields/FieldSources.h"
#include "page/fields/FieldType.h"
#include "page/fields/SourceKindTable.h"
#include "page/io/SourceFiles.h"
#include "page/fields/dBase_DB.h"
#include "page/model/TGrafika.h"
#include "page/text/TextTags.h"
#include "platform/system/AnsiText.h"
#include "platform/system/StoredText.h"
#include "platform/system/WindowsPath.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>

#include <QImageReader>

#include <algorithm>
#include <limits>

namespace {

QStringList numberItems(int from, int to)
{
    QStringList items;
    for (int i = from; i <= to; ++i)
        items << QString::number(i);
    return items;
}

// A whole number in 32 bits; nothing else (no blanks, no overflow) counts as one.
bool readNumber(const QString& text, std::int32_t& value)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        return false;
    value = std::int32_t(n);
    return true;
}

QString fromAnsi(const QByteArray& bytes) { return ombrix::ansiToUnicode(bytes); }

// A crawl's text as it runs past: its letters with the kerning, and each inline picture as the
// picture's width plus the kerning (colour codes take no room).
qint64 crawlTextWidth(const FieldType& field, const QString& text)
{
    const std::int32_t kerning = field.GetKerning();
    const std::shared_ptr<const TTextTagTable> table = TextTags::CurrentTable();
    QHash<QString, int> pictureWidths;
    qint64 width = 0;
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty())
            width += field.TextWidth(run, kerning) + kerning;
        run.clear();
    };
    qsizetype pos = 0;
    while (pos < text.size()) {
        QString path;
        if (PictureCodeAtPos(*table, text, pos, path)) {
            flush();
            auto known = pictureWidths.constFind(path);
            if (known == pictureWidths.constEnd()) {
                const ombrix::DecodedPicture picture = ombrix::decodePictureFile(ombrix::localPathFromStored(path));
                known = pictureWidths.insert(path, picture.ok ? picture.bitmap.Width() : 0);
            }
            width += *known + kerning;
            continue;
        }
        if (pos >= text.size())
            break;
        run += text.at(pos++);
    }
    flush();
    return width;
}
QByteArray toAnsi(const QString& text) { return ombrix::unicodeToAnsi(text); }

} // namespace

EffectParameterList EffectParameters(const QByteArray& name, bool first)
{
    EffectParameterList list;
    list.Visible = !first;
    const FieldEffectFamily family = FieldEffectFamilyOf(name);
    if (family != FieldEffectFamily::Fade && family != FieldEffectFamily::Type && family != FieldEffectFamily::Band) {
        list.Label = QStringLiteral("Speed");
        list.Items = numberItems(1, 9);
        list.Selected = list.Items.indexOf(QStringLiteral("4"));
        return list;
    }
    // Mixing, typing, wipes and splits take a time in frames; wipes and splits may take longer.
    list.Label = family == FieldEffectFamily::Type ? QStringLiteral("Delay") : QStringLiteral("Time");
    list.Items = numberItems(1, 25);
    if (family == FieldEffectFamily::Band)
        list.Items << QStringLiteral("50") << QStringLiteral("75") << QStringLiteral("100");
    const char* selected = family == FieldEffectFamily::Fade ? "10" : family == FieldEffectFamily::Type ? "3" : "25";
    list.Selected = list.Items.indexOf(QString::fromLatin1(selected));
    list.Hint = QStringLiteral("Frame");
    return list;
}

const QStringList& FieldTimeItems()
{
    static const QStringList items = [] {
        QStringList list {QStringLiteral("Wait")};
        list << numberItems(0, 25);
        for (int n : {50, 100, 150, 250, 500, 1000, 1500, 2500, 5000})
            list << QString::number(n);
        return list;
    }();
    return items;
}

QString FieldTimeText(std::int32_t value)
{
    return value == FieldType::Wait || value == -1 ? QStringLiteral("Wait") : QString::number(value);
}

std::int32_t FieldTimeValue(const QString& text)
{
    return FieldNumberOr(text, FieldType::Wait);
}

std::int32_t FieldParameterValue(const QString& text)
{
    return FieldNumberOr(text, -1);
}

std::int32_t FieldNumberOr(const QString& text, std::int32_t fallback)
{
    std::int32_t value = 0;
    return readNumber(text, value) ? value : fallback;
}

QString FieldSourceFileFilter()
{
    // What the field's source readers take: text and ini files, dBase tables, spreadsheets and XML.
    return QStringLiteral("All Files (*.txt *.ini *.dbf *.xls *.xlsx *.ods *.sxc *.xml);;Text File (*.txt *.ini);;"
                          "dBase IV (*.dbf);;Spreadsheet (*.xls *.xlsx *.ods *.sxc);;XML File (*.xml);;Any File (*)");
}

QString FieldPictureFileFilter()
{
    // TGA is read by our own decoder whether or not an image plugin for it is installed.
    QStringList patterns {QStringLiteral("*.tga")};
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!patterns.contains(pattern))
            patterns << pattern;
    }
    return QStringLiteral("All Pictures (%1);;Any File (*)").arg(patterns.join(QLatin1Char(' ')));
}

FieldSetupValues::FieldSetupValues()
    : Style(std::make_unique<TNewFontDialog>())
{
}

FieldSetupValues::~FieldSetupValues() = default;
FieldSetupValues::FieldSetupValues(FieldSetupValues&&) noexcept = default;
FieldSetupValues& FieldSetupValues::operator=(FieldSetupValues&&) noexcept = default;

FieldSetupValues FieldSetupValues::FromObject(const TGrafika& object, bool sd169)
{
    FieldSetupValues v;
    const QRect& r = object.Bounds();
    v.Left = r.left();
    v.Top = r.top();
    v.Width = object.BoundsWidth();
    v.Height = object.BoundsHeight();
    v.AspectRatio16x9 = !(sd169 && object.GetWideScreen());
    const FieldType* field = object.Field();
    if (!field)
        return v;
    const FieldType& f = *field;
    v.ActivePage = f.ActivePage ? 1 : 0;
    v.Name = fromAnsi(f.Name);
    v.Type = std::min<int>(f.Type(), TypeCount - 1);
    v.Motion = std::min<int>(f.Motion(), FieldType::MotionCrawl);
    v.Loop = (f.Mode & FieldType::ModeLoop) || f.Mode >= FieldType::ModeCrawlLoop;
    v.ShowName = f.ShowName != 0;
    v.TextVisible = f.TextVisible != 0;
    v.PictureVisible = f.PictureVisible != 0;
    v.WordWrap = f.GetWordWrap();
    v.AutoKerning = f.GetAutoKerning();
    v.SeparationImage = ombrix::storedToUnicode(f.SeparationImage);
    v.Alignment = f.GetAlignment();
    v.VAlignment = f.GetVerticalAlignment();
    v.RecordNumber = std::min<int>(f.RecordNumber, RecordMax);
    v.Direction = f.Direction & 3;
    v.Source = ombrix::storedToUnicode(f.Source);
    v.SpeedIndex = std::min<int>(f.Speed, SpeedCount - 1);
    v.Text = f.GetText();
    v.PictureValue = ombrix::storedToUnicode(f.PictureValue);
    v.ShowTime = FieldTimeText(f.ShowTime);
    v.StartTime = FieldTimeText(f.StartTime);
    v.PictureFit = f.PictureFit & 3;
    v.PictureSource = ombrix::storedToUnicode(f.PictureSource);
    const TNewFontDialog& style = f.GetFontDialog();
    v.Style->AssignStyle(&style);
    v.BorderSize = std::min<int>(style.BorderSize(), BorderSizeMax);
    v.ShadowSize = std::min<int>(style.ShadowSize(), ShadowSizeMax);
    v.ShadowDrop = style.Attributes().testFlag(TAtributas::Block);
    v.Kerning = std::clamp<int>(f.GetKerning(), -KerningLimit, KerningLimit);
    v.Leading = std::clamp<int>(f.GetLeading(), -LeadingLimit, LeadingLimit);
    v.InEffect = f.InEffect;
    v.OutEffect = f.OutEffect;
    v.InSpeed = f.InSpeed < 0 ? QString() : QString::number(f.InSpeed);
    v.OutSpeed = f.OutSpeed < 0 ? QString() : QString::number(f.OutSpeed);
    v.Locked = f.Locked != 0;
    v.Format = f.GetFormat();
    return v;
}

std::uint8_t FieldSetupValues::Mode() const
{
    const int type = std::clamp(Type, 0, TypeCount - 1);
    const int motion = std::clamp<int>(Motion, FieldType::MotionStatic, FieldType::MotionCrawl);
    return std::uint8_t(type + (motion << FieldType::ModeMotionShift) + (Loop ? FieldType::ModeLoop : 0));
}

void FieldSetupValues::ApplyTo(TGrafika& object, bool sd169) const
{
    FieldType* field = object.Field();
    if (!field)
        return;
    FieldType& f = *field;

    const int left = std::clamp(Left, PositionMin, PositionMax);
    const int top = std::clamp(Top, PositionMin, PositionMax);
    const int width = Width < 1 ? DefaultSize : std::min(Width, PositionMax);
    const int height = Height < 1 ? DefaultSize : std::min(Height, PositionMax);
    object.SetBounds(QRect(QPoint(left, top), QPoint(left + width - 1, top + height - 1)));

    // The attributes follow the two sizes and the shadow kind. Solid has no control here, so the
    // style keeps it as it was rather than losing it on every Apply.
    const int borderSize = std::clamp(BorderSize, 0, BorderSizeMax);
    const int shadowSize = std::clamp(ShadowSize, 0, ShadowSizeMax);
    TAtributai attributes;
    if (shadowSize > 0)
        attributes |= ShadowDrop ? TAtributas::Block : TAtributas::Shadow;
    if (borderSize > 0)
        attributes |= TAtributas::Border;
    if (Style->Attributes().testFlag(TAtributas::Solid))
        attributes |= TAtributas::Solid;
    Style->SetBorderSize(std::uint8_t(borderSize));
    Style->SetShadowSize(std::uint8_t(shadowSize));
    Style->SetAttributes(attributes);

    f.ShowName = ShowName ? 1 : 0;
    f.ActivePage = ActivePage == 1 ? 1 : 0;
    f.Name = toAnsi(Name);
    f.SeparationImage = ombrix::unicodeToStored(SeparationImage);
    f.Speed = std::uint8_t(std::clamp(SpeedIndex, 0, SpeedCount - 1));
    f.SetAutoKerning(AutoKerning);
    f.SetKerning(std::clamp(Kerning, -KerningLimit, KerningLimit));
    f.SetLeading(std::clamp(Leading, -LeadingLimit, LeadingLimit));
    f.Mode = Mode();
    f.SetWordWrap(WordWrap);
    f.Direction = std::uint8_t(std::clamp(Direction, 0, 3));
    f.TextVisible = TextVisible ? 1 : 0;
    f.PictureVisible = PictureVisible ? 1 : 0;
    f.Source = ombrix::unicodeToStored(Source);
    f.ShowTime = FieldTimeValue(ShowTime);
    f.StartTime = FieldTimeValue(StartTime);
    f.SetText(Text);
    f.SetPictureValue(ombrix::unicodeToStored(PictureValue));
    f.PictureFit = std::uint8_t(std::clamp(PictureFit, 0, 3));
    f.PictureSource = ombrix::unicodeToStored(PictureSource);
    f.SetAlignment(std::uint8_t(std::clamp(Alignment, 0, 3)));
    f.SetVerticalAlignment(std::uint8_t(std::clamp(VAlignment, 0, 3)));

    object.SetWideScreen(sd169 ? !AspectRatio16x9 : false);

    f.GetFontDialog().AssignStyle(Style.get());
    f.RecordNumber = std::uint16_t(std::clamp(RecordNumber, 0, RecordMax));
    f.RollLines.clear();
    f.InEffect = InEffect;
    f.OutEffect = OutEffect;
    f.InSpeed = FieldParameterValue(InSpeed);
    f.OutSpeed = FieldParameterValue(OutSpeed);
    f.Locked = Locked ? 1 : 0;
    f.SetFormat(Format);
}

QString DialogStartPath(const QString& storedName, const QString& fallbackFolder)
{
    if (storedName.trimmed().isEmpty())
        return fallbackFolder;
    const QFileInfo file(ombrix::localPathFromStored(storedName.trimmed()));
    if (file.isFile())
        return file.absoluteFilePath();
    if (file.absoluteDir().exists())
        return file.absolutePath();
    return fallbackFolder;
}

FieldSourceNames ReadFieldSourceNames(const QString& source, const QString& name, int fallbackCodePage)
{
    FieldSourceNames result;
    const QByteArray stored = ombrix::unicodeToStored(source);
    const QString filePart = ombrix::localPathFromStored(FieldSources::FilePartText(stored).trimmed());
    const SourceKind::Entry& kind = SourceKind::Classify(stored);
    const bool dbf = kind.Kind == SourceKind::Kind::Table;
    // A table, a feed and a web page have records to choose from.
    result.RecordPanel = kind.Records;
    if (!filePart.isEmpty() && QFileInfo(filePart).isFile()) {
        if (dbf) {
            const dBase_DB table(filePart);
            if (table.Opened())
                for (const dBase_DB::FieldDescriptor& column : table.Fields()) {
                    if (result.Names.size() >= MaxSourceNames)
                        break;
                    const QString text = QString::fromLatin1(column.Name);
                    result.Names << text.left(1).toUpper() + text.mid(1).toLower();
                }
        } else {
            QByteArray bytes;
            if (FieldSources::ReadRegularFile(filePart, FieldSources::MaxSourceFileBytes, bytes)) {
                const TTntMemIniFile ini(filePart, bytes, fallbackCodePage);
                ini.ReadSections(result.Names);
                // A name list is for choosing from: a file of endless headers gives its first ones.
                if (result.Names.size() > MaxSourceNames)
                    result.Names.resize(MaxSourceNames);
                if (result.Names.isEmpty()) {
                    result.HasText = true;
                    result.Text = ombrix::DecodeText(bytes, fallbackCodePage);
                } else if (ini.ValueExists(name, QStringLiteral("Count"))) {
                    result.RecordPanel = true;
                }
            }
        }
    }
    return result;
}

QString FieldTimeCode(qint64 ms)
{
    ms = std::max<qint64>(0, ms);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(ms / 3600000) + QLatin1Char(':') + two(ms / 60000 % 60) + QLatin1Char(':') + two(ms / 1000 % 60)
           + QLatin1Char(':') + two(ms % 1000 / 40);
}

std::unique_ptr<FieldType> FieldSetupValues::scratchField() const
{
    auto field = std::make_unique<FieldType>(nullptr);
    FieldType& f = *field;
    f.Name = toAnsi(Name);
    f.Source = ombrix::unicodeToStored(Source);
    f.Mode = Mode();
    f.RecordNumber = std::uint16_t(std::clamp(RecordNumber, 0, RecordMax));
    f.TextVisible = TextVisible ? 1 : 0;
    f.PictureVisible = PictureVisible ? 1 : 0;
    f.GetFontDialog().AssignStyle(Style.get());
    f.SetAutoKerning(AutoKerning);
    f.SetKerning(std::clamp(Kerning, -KerningLimit, KerningLimit));
    f.SetLeading(std::clamp(Leading, -LeadingLimit, LeadingLimit));
    f.SetWordWrap(WordWrap);
    f.SetFormat(Format);
    f.SetText(Text);
    return field;
}

QString FieldSetupValues::TotalTimeText() const
{
    const int width = std::clamp(Width, 0, PositionMax);
    const int height = std::clamp(Height, 0, PositionMax);
    const int motion = std::clamp(Motion, 0, 2);
    if (motion == 0) {
        const std::int64_t chars = Text.size();
        // A parameter box that holds no number counts no frames (the players would run it at 1).
        const auto frames = [&](const QByteArray& effect, const QString& parameter) -> std::int64_t {
            const std::int32_t p = FieldNumberOr(parameter, 0);
            return p > 0 ? EffectDuration(effect, p, width, height, chars) : 0;
        };
        const std::int64_t total = frames(InEffect, InSpeed) + std::max(0, FieldNumberOr(ShowTime, 0))
                                   + frames(OutEffect, OutSpeed);
        return QStringLiteral("Time : %1").arg(total);
    }
    const int speed = SpeedIndex >= 0 && SpeedIndex < SpeedCount ? SpeedIndex + 1 : 0;
    if (speed == 0)
        return QString();
    const std::unique_ptr<FieldType> field = scratchField();
    const QString file = FieldSources::FilePath(field->Source);
    // The label is worked out on every keystroke: a source file of many pages is measured by its
    // first MaxTimedChars characters, which already run for hours.
    const QString text = FieldSources::ReadFieldTextFile(*field, file, Text).left(MaxTimedChars);
    qint64 pixels = 0;
    if (motion == 1) {
        QStringList lines;
        field->SplitTextLines(text, width, field->GetWordWrap(), lines, AutoKerning, field->GetKerning(),
                              field->GetFontDialog());
        pixels = qint64(lines.size()) * (field->LineTop(1) - field->LineTop(0)) + height;
    } else {
        pixels = qint64(width) + crawlTextWidth(*field, field->ApplyFormat(text));
    }
    return FieldTimeCode(pixels * 20 / speed);
}

bool FieldSetupValues::PreviewValue(QString& text, QString& picture) const
{
    const std::unique_ptr<FieldType> field = scratchField();
    // Only what is read from this machine is previewed: a web page, a feed and a document at a web
    // address are left to the players.
    const QByteArray& source = field->Source;
    if (SourceKind::Classify(source).Reader != SourceKind::Reader::Source || SourceKind::OverNetwork(source))
        return false;
    QByteArray pictureBytes = ombrix::unicodeToStored(picture);
    if (!FieldSources::ReadSourceValue(*field, text, pictureBytes, true))
        return false;
    picture = ombrix::storedToUnicode(pictureBytes);
    return true;
}
