// "Crawl Position": the crawl band's top and height.
#pragma once

#include "editor/dialogs/DialogValues.h"

#include <QDialog>

class QSpinBox;

class TForm5 : public QDialog {
    Q_OBJECT
public:
    TForm5(int bandTop, int bandBottom, QWidget* parent = nullptr);
    editor::CrawlPosition Values() const;

    QSpinBox* nTop = nullptr;
    QSpinBox* nHeight = nullptr;
};
