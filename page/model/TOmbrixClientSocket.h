// The network data connection of a data field: the animated page player opens one per field with
// network data and reads the field's values from it. It only carries the field, when the next
// connection attempt is due and an edit control for whoever handles its data.
#pragma once

#include <QTcpSocket>

class TGrafika;
class QWidget;

class TOmbrixClientSocket : public QTcpSocket {
    Q_OBJECT
public:
    explicit TOmbrixClientSocket(QObject* parent = nullptr) : QTcpSocket(parent) {}

    TGrafika* Field = nullptr;   // the data field object whose values the connection delivers
    QWidget* Edit = nullptr;
    // Steady-clock milliseconds when the connection is tried again after a loss; 0 = none due.
    qint64 ReconnectAt = 0;
};
