#include "players/TTFormat.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Hint lines are separated by line breaks (carriage returns in the stored text).
const QString FormatHint = QStringLiteral("hh - hour\nmm - minutes\nss - seconds\nzz - miliseconds\nff - frames");

} // namespace

const QStringList& TTFormat::Presets()
{
    static const QStringList presets {QStringLiteral("HH:MM:SS"), QStringLiteral("hh:mm:ss"), QStringLiteral("HH:MM"),
        QStringLiteral("hh:mm"), QStringLiteral("HH:MM:SS.Z"), QStringLiteral("hh:mm:ss.z"),
        QStringLiteral("hh:mm:ss.zz"), QStringLiteral("hh:mm:ss.ff"), QStringLiteral("Mmm:ss"),
        QStringLiteral("DDD day hh:mm:ss"), QStringLiteral("12 hour @h:mm:ss"), QStringLiteral("Hhh:mm ")};
    return presets;
}

TTFormat::TTFormat(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Format"));
    ComboBox = new QComboBox(this);
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    ComboBox->addItems(Presets());
    ComboBox->setCurrentIndex(-1);
    ComboBox->setToolTip(FormatHint);
    eFormat = new QLineEdit(this);
    eFormat->setObjectName(QStringLiteral("eFormat"));
    eFormat->setToolTip(FormatHint);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setPlainText(QStringList {QStringLiteral("hh,mm,ss,zz - leading zero"),
        QStringLiteral("HH,MM,SS,ZZ - no leading zero"), QStringLiteral("HH,HHH,@H - hour"),
        QStringLiteral("HH - 24 hour"), QStringLiteral("@H - 12 hour"), QStringLiteral("HHH - hour from 0 to 999"),
        QStringLiteral("MM,MMM - minute"), QStringLiteral("MMM - minutes from 0 to 999"),
        QStringLiteral("SS - second"), QStringLiteral("Z,ZZ,ZZZ - milisecond"), QStringLiteral("FF - frame")}
            .join(u'\n'));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    CancelButton = buttons->button(QDialogButtonBox::Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ComboBox);
    layout->addWidget(eFormat);
    layout->addWidget(Memo);
    layout->addWidget(buttons);

    connect(ComboBox, &QComboBox::activated, this, &TTFormat::ComboBoxChange);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TTFormat::SetFontName(const QString& name)
{
    for (QWidget* control : {static_cast<QWidget*>(ComboBox), static_cast<QWidget*>(eFormat)}) {
        QFont font = control->font();
        font.setFamily(name);
        control->setFont(font);
    }
}

QString TTFormat::ChosenFormat() const { return eFormat->text().trimmed(); }

void TTFormat::ComboBoxChange()
{
    if (ComboBox->currentIndex() >= 0)
        eFormat->setText(ComboBox->currentText());
}
