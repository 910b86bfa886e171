// "GPI": the choice of a panel's GPI number among 1..32. Each number shows whether it is free,
// held by another panel or the panel's own; choosing one held elsewhere asks first and then moves
// it (the other panel loses it).
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class TTitlePanel;

class TGPIForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int Count = 32;
    enum class Mark { Free, InUse, Own };

    explicit TGPIForm(QWidget* parent = nullptr);

    // The chosen number; -1 until one is chosen.
    int GpiNumber = -1;
    // Called with a number whose "Clear" was chosen in its menu: every panel holding it loses it.
    std::function<void(int)> OnClear;

    void SetMark(int Number, Mark M);
    Mark MarkOf(int Number) const;
    // A click on a number: a number held by another panel is taken only after "GPI in use.
    // Replace?" is answered Yes; then the dialog closes with OK.
    void NumberClick(int Number);
    void ClearNumber(int Number);

    // The panel's GPI button or the menu's "GPI...": the dialog over every store and logo panel
    // (All), then the number moved to Panel or taken from it. Returns the dialog's result.
    static int ChooseFor(TTitlePanel* Panel, const std::vector<TTitlePanel*>& All, QWidget* parent);

    std::array<QLabel*, Count> Numbers {};
    QPushButton* btClear = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<Mark, Count> marks_ {};
};
