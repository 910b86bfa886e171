// "Set Clock": the offset a clock adds to the time of day, as hours and minutes.
#pragma once

#include <QDialog>

class QLineEdit;

class TForm20 : public QDialog {
    Q_OBJECT
public:
    // offset: a day fraction.
    explicit TForm20(double offset, QWidget* parent = nullptr);

    // The offset after OK, a day fraction.
    double Offset() const { return offset_; }
    // OK: a valid "hh:mm" closes the dialog; any other text shows "Invalid Time" and keeps it open.
    void accept() override;

    QLineEdit* DTime = nullptr;

private:
    double offset_;
};
