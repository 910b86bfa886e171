/*
 * Builds the read-only "Character attributes" dialog. The style record is decoded once into
 * style_. Every widget is filled from style_ at construction and is never updated afterwards. The
 * check boxes and spin boxes ignore mouse and keyboard. TSwatch paints each colour pair as a
 * vertical gradient. Both the close button and accept() lead to reject().
 */
#include "editor/text/TFormaF7.h"

#include "medialib/text/TFont.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dialog's background colour, applied through the Window palette role together with auto-fill.
const QColor MoneyGreen(192, 220, 192);

// The channels are copied one by one, alpha included, so a translucent colour shows as
// translucent.
QColor qcolor(const TColor32& c)
{
    return QColor(c.Red(), c.Green(), c.Blue(), c.Alpha());
}

// One colour pair: top colour at the first row to bottom colour at the last.
class TSwatch : public QWidget {
public:
    // Each swatch is a fixed 40×40 square. It copies both colours when it is built, so it does not
    // depend on the style object afterwards.
    TSwatch(const TColor32& Top, const TColor32& Bottom, QWidget* Parent)
        : QWidget(Parent)
        , top_(qcolor(Top))
        , bottom_(qcolor(Bottom))
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The gradient runs from row 0 to the last row, height()-1. The bottom colour therefore
        // lands exactly on the last pixel row rather than one past it.
        QLinearGradient gradient(0, 0, 0, height() - 1);
        gradient.setColorAt(0, top_);
        gradient.setColorAt(1, bottom_);
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::black);
        // The rectangle is shrunk by one pixel on the right and bottom so that the black frame is
        // drawn inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor top_;
    QColor bottom_;
};

} // namespace

TFormaF7::TFormaF7(QWidget* Parent, const QByteArray& Style, int CharCode)
    : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Character attributes"));
    setObjectName(QStringLiteral("FormaF7"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, MoneyGreen);
    setPalette(pal);
    setAutoFillBackground(true);
    // With an empty record, style_ keeps its default style and the labels show that default.
    if (!Style.isEmpty())
        style_.LoadFromBytes(Style);

    auto* column = new QVBoxLayout(this);
    Character = new QLabel(QStringLiteral("Character code : ") + QString::number(CharCode), this);
    FontName = new QLabel(QStringLiteral("Font : ") + style_.Font().Name(), this);
    FontSize = new QLabel(QStringLiteral("Font Size : ") + QString::number(style_.Font().Size()), this);
    column->addWidget(Character);
    column->addWidget(FontName);
    column->addWidget(FontSize);

    auto* attributes = new QGroupBox(QStringLiteral("Attributes"), this);
    auto* grid = new QGridLayout(attributes);
    const TAtributai flags = style_.Attributes();
    // The lambda captures grid and attributes by reference, so it may only be called while this
    // constructor runs.
    const auto check = [&](const char* text, bool on, int row, int col) {
        auto* box = new QCheckBox(QString::fromLatin1(text), attributes);
        box->setChecked(on);
        // Shown, not edited: the dialog has no way to confirm a change.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without focus, the box cannot be toggled from the keyboard either.
        box->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(box, row, col);
        return box;
    };
    CheckShadow = check("Shadow Offset", flags.testFlag(TAtributas::Shadow), 0, 0);
    CheckBlock = check("Shadow Drop", flags.testFlag(TAtributas::Block), 1, 0);
    CheckBorder = check("Border", flags.testFlag(TAtributas::Border), 2, 0);
    CheckItalic = check("Italic", (style_.Font().Style() & fsItalic) != 0, 3, 0);
    const auto size = [&](const char* text, int value, int row) {
        grid->addWidget(new QLabel(QString::fromLatin1(text), attributes), row, 1);
        auto* spin = new QSpinBox(attributes);
        // The spin box accepts only 1..10. A stored size outside that range is shown clamped: a
        // border size of 14 shows as 10, and 0 shows as 1.
        spin->setRange(1, 10);
        spin->setValue(std::clamp(value, 1, 10));
        spin->setReadOnly(true);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        grid->addWidget(spin, row, 2);
        return spin;
    };
    BSize = size("Border Size", style_.BorderSize(), 0);
    SSize = size("Shadow Size", style_.ShadowSize(), 1);
    column->addWidget(attributes);

    auto* colours = new QGroupBox(QStringLiteral("Color"), this);
    auto* swatches = new QGridLayout(colours);
    // The members are references into style_, which lives as long as the dialog. The swatches copy
    // the colours anyway.
    const struct {
        const char* label;
        const TColor32& top;
        const TColor32& bottom;
    } pairs[] = {
        {"Background", style_.ColorBackgroundT(), style_.ColorBackgroundB()},
        {"Foreground", style_.ColorForegroundT(), style_.ColorForegroundB()},
        {"Border", style_.ColorBorder(), style_.ColorBorderB()},
        {"Shadow", style_.ColorShadow(), style_.ColorShadowB()},
    };
    int n = 0;
    for (const auto& pair : pairs) {
        auto* swatch = new TSwatch(pair.top, pair.bottom, colours);
        // The swatches are named C0 to C3 in the order of pairs: background, foreground, border,
        // shadow.
        swatch->setObjectName(QStringLiteral("C%1").arg(n));
        swatches->addWidget(swatch, 0, n, Qt::AlignHCenter);
        swatches->addWidget(new QLabel(QString::fromLatin1(pair.label), colours), 1, n, Qt::AlignHCenter);
        ++n;
    }
    column->addWidget(colours);

    auto* close = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    close->setDefault(true);
    // The default button is wired to reject, so Enter ends the dialog with Cancel as well.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignRight);
}

void TFormaF7::accept()
{
    // Enter on the default button or anything else that would confirm still cancels.
    reject();
}
