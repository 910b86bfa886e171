/*
 * Edits the crawl band's position and height. The constructor turns the band's top and bottom
 * edges into a top and a height with CrawlPosition::FromBand. Values returns the two spin boxes as
 * a CrawlPosition.
 */
#include "editor/dialogs/TForm5.h"

#include "editor/dialogs/DialogLook.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

TForm5::TForm5(int bandTop, int bandBottom, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Crawl Position"));
    editor::UseDialogColour(this);
    // This dialog sets its own 13-point Tahoma font on top of the shared dialog colour.
    setFont(QFont(QStringLiteral("Tahoma"), 13));
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    nTop = new QSpinBox(this);
    nHeight = new QSpinBox(this);
    // Both boxes share the range 0 to Limit. It is set before the values, so out-of-range band
    // numbers are clamped into it.
    for (QSpinBox* box : {nTop, nHeight})
        box->setRange(0, editor::CrawlPosition::Limit);
    const editor::CrawlPosition band = editor::CrawlPosition::FromBand(bandTop, bandBottom);
    nTop->setValue(band.Top);
    nHeight->setValue(band.Height);
    form->addRow(QStringLiteral("Position"), nTop);
    form->addRow(QStringLiteral("Height"), nHeight);
    main->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

editor::CrawlPosition TForm5::Values() const
{
    return {nTop->value(), nHeight->value()};
}
