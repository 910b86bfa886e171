// The network data connection of a data field: the animated page player opens one per field with
// network data and reads the field's values from it. It only carries the field and an edit
// control for whoever handles its data.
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
};
