// "Size & Position" of a picture, rectangle or video object; "Picture Size" takes the size of the
// object's file.
#pragma once

#include "editor/dialogs/DialogValues.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    TForm2(bool showPictureSize, const QString& fileName, const QRect& rect, bool narrow, QWidget* parent = nullptr);

    editor::SizePosition Values() const;
    // The size of fileName's picture, clip frame or first sequence frame; empty when unreadable.
    static QSize FileSize(const QString& fileName, bool narrow);

    QSpinBox* nTop = nullptr;
    QSpinBox* nLeft = nullptr;
    QSpinBox* nWidth = nullptr;
    QSpinBox* nHeight = nullptr;
    QCheckBox* CheckBox1 = nullptr;

private:
    void pictureSizeClick(bool checked);

    QString fileName_;
    bool narrow_;
};
