// The programs' own message box: a text with OK, Yes/No or Yes/No/Cancel, a warning picture (or
// a stop picture on a light red form when the caption is not "Warning") and an optional
// position. Every box the programs show is one of these, so code can find an open box and answer
// it (openForms, answer) the way a user would.
#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;

// Modal results as the callers compare them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

// Button sets of ShowMessageForm.
enum TMessageButtons : int {
    mbOk = 0,
    mbYesNo = 1,
    mbYesNoCancel = 2,
};

class TMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TMessageForm(QWidget* parent = nullptr);
    ~TMessageForm() override;

    // Lays the box out for text, buttons, caption and alignment; left and top both not -1 place
    // it there, otherwise it is centred on the screen.
    void setup(const QString& text, int buttons, const QString& caption, Qt::Alignment alignment, int left, int top);

    // The boxes open now, oldest first (GUI thread only).
    static QList<TMessageForm*> openForms();
    // Presses the shown button that gives result; false when no such button is shown.
    bool answer(int result);
    // The text as given, without the centring line break.
    QString text() const { return text_; }

    QLabel* Label1 = nullptr;
    QLabel* WarningImage = nullptr;
    QLabel* StopImage = nullptr;
    QPushButton* ButtonYes = nullptr;
    QPushButton* ButtonNo = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* makeButton(const QString& caption, int result);

    QString text_;
};

// Shows a modal box and returns its result: mrOk, mrCancel, mrYes or mrNo. buttons: mbOk,
// mbYesNo or mbYesNoCancel. left and top -1 (either) centre the box on the screen.
int ShowMessageForm(const QString& text, int buttons, const QString& caption,
    Qt::Alignment alignment = Qt::AlignHCenter, int left = -1, int top = -1, QWidget* parent = nullptr);
