#include "medialib/forms/TMessageForm.h"

#include "medialib/forms/OpenDialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>

namespace {

// Designed geometry of the box (client pixels). The text area holds three lines; longer or wider
// texts grow the box, the buttons move with its bottom and stay centred.
constexpr int FormWidth = 376;
constexpr int FormHeight = 136;
constexpr int ImageLeft = 16;
constexpr int ImageTop = 24;
constexpr int ImageSize = 32;
constexpr int LabelLeft = 64;
constexpr int LabelTop = 12;
constexpr int LabelWidth = 296;
constexpr int LabelHeight = 64;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonTop = 96;
constexpr int ButtonStep = 100;                                                  // left to left
constexpr int FirstButtonLeft = (FormWidth - (2 * ButtonStep + ButtonWidth)) / 2; // three centred
constexpr int PairShift = 50;                                                    // two centred

const QColor MoneyGreen(192, 220, 192);
const QColor ErrorColor(254, 201, 188);

const char* const ResultProperty = "modalResult";

QList<TMessageForm*>& registry()
{
    static QList<TMessageForm*> forms;
    return forms;
}

} // namespace

TMessageForm::TMessageForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageForm"));
    setWindowTitle(QStringLiteral("Warning"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, MoneyGreen);
    setPalette(pal);
    setAutoFillBackground(true);

    const int iconSize = ImageSize;
    WarningImage = new QLabel(this);
    WarningImage->setObjectName(QStringLiteral("WarningImage"));
    WarningImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    WarningImage->setGeometry(ImageLeft, ImageTop, ImageSize, ImageSize);
    StopImage = new QLabel(this);
    StopImage->setObjectName(QStringLiteral("StopImage"));
    StopImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize, iconSize));
    StopImage->setGeometry(ImageLeft + 40, ImageTop, ImageSize, ImageSize);
    StopImage->hide();

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setGeometry(LabelLeft, LabelTop, LabelWidth, LabelHeight);

    ButtonYes = makeButton(QStringLiteral("&Yes"), mrYes);
    ButtonYes->setObjectName(QStringLiteral("ButtonYes"));
    ButtonYes->setGeometry(FirstButtonLeft, ButtonTop, ButtonWidth, ButtonHeight);
    ButtonNo = makeButton(QStringLiteral("&No"), mrNo);
    ButtonNo->setObjectName(QStringLiteral("ButtonNo"));
    ButtonNo->setGeometry(FirstButtonLeft + ButtonStep, ButtonTop, ButtonWidth, ButtonHeight);
    ButtonCancel = makeButton(QStringLiteral("&Cancel"), mrCancel);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(FirstButtonLeft + 2 * ButtonStep, ButtonTop, ButtonWidth, ButtonHeight);
    ButtonOk = makeButton(QStringLiteral("OK"), mrOk);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setGeometry(FirstButtonLeft + ButtonStep, ButtonTop, ButtonWidth, ButtonHeight);

    setFixedSize(FormWidth, FormHeight);
    registry().append(this);
}

TMessageForm::~TMessageForm() { registry().removeAll(this); }

QPushButton* TMessageForm::makeButton(const QString& caption, int result)
{
    auto* button = new QPushButton(caption, this);
    button->setProperty(ResultProperty, result);
    button->hide();
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

void TMessageForm::setup(
    const QString& text, int buttons, const QString& caption, Qt::Alignment alignment, int left, int top)
{
    text_ = text;
    setWindowTitle(caption);

    const QStringList lines = QString(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    const int extraWidth = std::max(0, widest - Label1->width());
    // Each line past the third needs a whole text line as the label lays it out (fractional font
    // metrics make that step a pixel more than height() for some fonts), not the ink height of a
    // letter, or the last lines fall off the bottom.
    const QRect unbounded(0, 0, Label1->width(), 1 << 20);
    const int lineHeight = fm.boundingRect(unbounded, Qt::TextWordWrap, QStringLiteral("A\nA")).height()
        - fm.boundingRect(unbounded, Qt::TextWordWrap, QStringLiteral("A")).height();
    const int extraHeight = lines.size() > 3 ? int(lines.size() - 3) * lineHeight : 0;
    setFixedSize(width() + extraWidth, height() + extraHeight);
    Label1->resize(Label1->width() + extraWidth, Label1->height() + extraHeight);
    for (QPushButton* b : {ButtonYes, ButtonNo, ButtonCancel, ButtonOk})
        b->move(b->x() + extraWidth / 2, b->y() + extraHeight);

    // One or two lines sit in the middle of the three-line area.
    const QString shown = lines.join(QLatin1Char('\n'));
    Label1->setText(lines.size() <= 2 ? QLatin1Char('\n') + shown : shown);
    Label1->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop);

    switch (buttons) {
    case mbYesNo:
        ButtonYes->move(ButtonYes->x() + PairShift, ButtonYes->y());
        ButtonNo->move(ButtonNo->x() + PairShift, ButtonNo->y());
        ButtonYes->show();
        ButtonNo->show();
        ButtonYes->setDefault(true);
        break;
    case mbYesNoCancel:
        ButtonYes->show();
        ButtonNo->show();
        ButtonCancel->show();
        ButtonYes->setDefault(true);
        break;
    default:
        ButtonOk->show();
        ButtonOk->setDefault(true);
        break;
    }

    if (caption != QLatin1String("Warning")) {
        StopImage->move(WarningImage->pos());
        StopImage->show();
        WarningImage->hide();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ErrorColor);
        setPalette(pal);
    }

    if (left != -1 && top != -1) {
        move(left, top);
    } else {
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
}

QList<TMessageForm*> TMessageForm::openForms()
{
    QList<TMessageForm*> open;
    for (TMessageForm* form : registry()) {
        if (form->isVisible())
            open.append(form);
    }
    return open;
}

bool TMessageForm::answer(int result)
{
    for (QPushButton* b : {ButtonOk, ButtonYes, ButtonNo, ButtonCancel}) {
        if (b->isVisibleTo(this) && b->property(ResultProperty).toInt() == result) {
            b->click();
            return true;
        }
    }
    // A question without a Cancel button is cancelled as closing its window cancels it: a remote
    // "cancel every open question" must not leave a Yes/No question waiting for a later Yes.
    if (result == mrCancel && isVisible()) {
        done(mrCancel);
        return true;
    }
    return false;
}

void TMessageForm::keyPressEvent(QKeyEvent* event)
{
    // Escape presses the box's cancel button; a box with only OK has none.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (ButtonCancel->isVisibleTo(this))
            ButtonCancel->click();
        else if (ButtonNo->isVisibleTo(this))
            ButtonNo->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int ShowMessageForm(const QString& text, int buttons, const QString& caption, Qt::Alignment alignment, int left,
    int top, QWidget* parent)
{
    // The program ends for a stop request: nobody answers, and nothing goes on that needs an answer.
    if (ombrix::dialogsRefused()) {
        qWarning("%s: not asked, the program is ending: %s", qUtf8Printable(caption), qUtf8Printable(text));
        return mrCancel;
    }
    TMessageForm form(parent);
    form.setup(text, buttons, caption, alignment, left, top);
    const int result = form.exec();
    // Closing the window counts as Cancel.
    return result == QDialog::Rejected ? int(mrCancel) : result;
}
