// The about box.
#include "medialib/forms/TAboutBox.h"

#include <QDate>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    ProductName = new QLabel(QStringLiteral("Ombrix"), this);
    QFont big = ProductName->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    ProductName->setFont(big);
    Version = new QLabel(this);
    Copyright = new QLabel(QStringLiteral("Copyright (c) xxxx Ombrix"), this);
    Copyright->setText(Copyright->text().replace(QStringLiteral("xxxx"), QString::number(QDate::currentDate().year())));
    Link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(QString::fromLatin1(HomePage)), this);
    Link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(Link, &QLabel::linkActivated, this, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    for (QWidget* w : {static_cast<QWidget*>(ProductName), static_cast<QWidget*>(Version),
             static_cast<QWidget*>(Copyright), static_cast<QWidget*>(Link), static_cast<QWidget*>(ok)})
        layout->addWidget(w, 0, Qt::AlignHCenter);
}

void TAboutBox::mousePressEvent(QMouseEvent*)
{
    accept();
}
