// The splash window.
#include "air/dialogs/TReklama.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TReklama::TReklama(const QString& Caption)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , picture_(Picture(Caption))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(Width, Height);
    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(Width / 2, Height / 2));
    show();
}

QImage TReklama::Picture(const QString& Caption)
{
    QImage picture(Width, Height, QImage::Format_ARGB32);
    picture.fill(QColor::fromRgba(0xA0000000u));
    QPainter painter(&picture);
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(40);
    title.setBold(true);
    title.setItalic(true);
    painter.setFont(title);
    const QRect line(0, 64, Width, QFontMetrics(title).height());
    painter.setPen(QColor::fromRgba(0xFF000000u));
    // The shadow is drawn first, 4 pixels right and down, so the caption drawn next covers all of
    // it but its offset edge.
    painter.drawText(line.translated(4, 4), Qt::AlignHCenter | Qt::AlignTop, Caption);
    painter.setPen(QColor::fromRgba(0xFFFFFF00u));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, Caption);
    QFont loading(QStringLiteral("Tahoma"));
    loading.setPixelSize(20);
    painter.setFont(loading);
    painter.setPen(Qt::white);
    // The baseline is placed at 248 plus the ascent, which puts the top of the text at y 248.
    painter.drawText(QPoint(32, 248 + QFontMetrics(loading).ascent()), QStringLiteral("Loading..."));
    painter.end();
    return picture;
}

void TReklama::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode copies the picture's alpha into the window unblended; together with the
    // translucent background, each pixel keeps the translucency the picture gives it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture_);
}
