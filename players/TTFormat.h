// The small modal dialog that chooses a clock format: a list of presets, the format's edit box
// and a memo that explains the tokens. The caller fills eFormat with the current format and sets
// the clock's font name; after OK it takes the trimmed text of eFormat.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TTFormat : public QDialog {
    Q_OBJECT
public:
    explicit TTFormat(QWidget* parent = nullptr);

    // Shows the preset list and the edit box in the clock's face.
    void SetFontName(const QString& name);
    QString ChosenFormat() const;

    static const QStringList& Presets();

    QComboBox* ComboBox = nullptr;
    QLineEdit* eFormat = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    // Copies the chosen preset into eFormat.
    void ComboBoxChange();
};
