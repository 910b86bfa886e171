// The GPI number dialog.
#include "air/dialogs/TGPIForm.h"

#include "air/panels/TTitlePanel.h"
#include "medialib/forms/TMessageForm.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// clMoneyGreen, the light red 10790143 (BGR) and clGreen.
const QColor FreeColour(0xC0, 0xDC, 0xC0);
const QColor InUseColour(0xFF, 0xA5, 0xA4);
const QColor OwnColour(0x00, 0x80, 0x00);
} // namespace

// Builds the 32 number labels in rows of eight, so number 10 lands at row (10-1)/8 = 1, column
// (10-1)%8 = 1. Each label keeps its number in the "Tag" property, which eventFilter reads back,
// and watches its mouse events through this dialog. All numbers start Free, and Clear stays
// disabled until ChooseFor finds an own number.
TGPIForm::TGPIForm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("GPI"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int n = 1; n <= Count; ++n) {
        auto* label = new QLabel(QString::number(n), this);
        label->setObjectName(QStringLiteral("GPI%1").arg(n));
        label->setProperty("Tag", n);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedSize(36, 28);
        label->setAutoFillBackground(true);
        label->installEventFilter(this);
        Numbers[std::size_t(n - 1)] = label;
        grid->addWidget(label, (n - 1) / 8, (n - 1) % 8);
        SetMark(n, Mark::Free);
    }
    layout->addLayout(grid);
    btClear = new QPushButton(QStringLiteral("Clear"), this);
    btClear->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btClear);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Clear ends the dialog with mrYes instead of accepting it, and ChooseFor reads that result as
    // taking the number away from the panel.
    connect(btClear, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TGPIForm::SetMark(int Number, Mark M)
{
    // Numbers outside 1..Count are ignored, including -1 for a panel without a number, so
    // ChooseFor can mark any panel's value without checking it first.
    if (Number < 1 || Number > Count)
        return;
    marks_[std::size_t(Number - 1)] = M;
    QLabel* label = Numbers[std::size_t(Number - 1)];
    QPalette palette = label->palette();
    // Own shows white bold text on its colour; Free and InUse show plain black text.
    palette.setColor(QPalette::Window, M == Mark::Free ? FreeColour : M == Mark::InUse ? InUseColour : OwnColour);
    palette.setColor(QPalette::WindowText, M == Mark::Own ? Qt::white : Qt::black);
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(M == Mark::Own);
    label->setFont(font);
}

TGPIForm::Mark TGPIForm::MarkOf(int Number) const
{
    // Any number outside 1..Count reads as Free.
    return Number >= 1 && Number <= Count ? marks_[std::size_t(Number - 1)] : Mark::Free;
}

void TGPIForm::NumberClick(int Number)
{
    if (Number < 1 || Number > Count)
        return;
    // Only a number held by another panel asks first. A Free or Own number is taken at once. Any
    // answer but Yes leaves the dialog open with GpiNumber unchanged.
    if (MarkOf(Number) == Mark::InUse && Number != GpiNumber
        && ShowMessageForm(QStringLiteral("GPI in use. Replace?"), mbYesNo, QStringLiteral("Warning"), Qt::AlignHCenter,
               -1, -1, this)
            != mrYes)
        return;
    GpiNumber = Number;
    accept();
}

void TGPIForm::ClearNumber(int Number)
{
    // Only InUse numbers can be cleared here. The panel's own number is marked Own, so it is
    // cleared through the Clear button instead.
    if (MarkOf(Number) != Mark::InUse)
        return;
    SetMark(Number, Mark::Free);
    // OnClear changes the panels' settings at once, even if the dialog is then cancelled.
    if (OnClear)
        OnClear(Number);
}

bool TGPIForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only number labels carry "Tag"; any other watched object gives 0 and falls through to the
    // base filter.
    auto* label = qobject_cast<QLabel*>(watched);
    const int number = label ? label->property("Tag").toInt() : 0;
    if (number >= 1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        NumberClick(number);
        return true;
    }
    if (number >= 1 && event->type() == QEvent::ContextMenu) {
        QMenu menu(this);
        QAction* set = menu.addAction(QStringLiteral("Set"));
        QAction* clear = menu.addAction(QStringLiteral("Clear"));
        clear->setEnabled(MarkOf(number) == Mark::InUse);
        // Runs its own event loop and returns null when the menu is dismissed, so neither branch
        // runs then.
        QAction* chosen = menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        if (chosen == set)
            NumberClick(number);
        else if (chosen == clear)
            ClearNumber(number);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int TGPIForm::ChooseFor(TTitlePanel* Panel, const std::vector<TTitlePanel*>& All, QWidget* parent)
{
    if (!Panel)
        return QDialog::Rejected;
    TGPIForm form(parent);
    // Captures All by reference, which is valid because the form lives only inside this call.
    form.OnClear = [&All](int number) {
        for (TTitlePanel* p : All)
            if (p && p->Settings().GpiNumber() == number)
                p->Settings().SetGpiNumber(-1);
    };
    // Every panel's number is marked InUse first, Panel's own included; the Own mark that follows
    // must come after so it overwrites that one.
    for (TTitlePanel* p : All)
        if (p)
            form.SetMark(p->Settings().GpiNumber(), Mark::InUse);
    const int own = Panel->Settings().GpiNumber();
    form.GpiNumber = own;
    form.btClear->setEnabled(own >= 1);
    form.SetMark(own, Mark::Own);
    const int result = form.exec();
    // Example: Panel holds 3 and picks 7, which panel B holds. B gets -1, Panel gets 7, and 3 is
    // left free.
    if (result == QDialog::Accepted && form.GpiNumber >= 1) {
        for (TTitlePanel* p : All)
            if (p && p != Panel && p->Settings().GpiNumber() == form.GpiNumber)
                p->Settings().SetGpiNumber(-1);
        Panel->Settings().SetGpiNumber(form.GpiNumber);
    } else if (result == mrYes) {
        Panel->Settings().SetGpiNumber(-1);
    }
    return result;
}
