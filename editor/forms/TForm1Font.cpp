// The main window's page font: the attribute buttons and menus, the font and size controls, the
// colour menus and frame, "Change Attributes" and the style tiles. The rules live in
// editor/styles/; this file only wires them to the window.
#include "editor/forms/TForm1.h"

#include "editor/canvas/AlphaPatterns.h"
#include "editor/canvas/TCanvasView.h"
#include "editor/canvas/TKursor32.h"
#include "editor/forms/ActionTable.h"
#include "editor/forms/WrappingRowLayout.h"
#include "editor/styles/ChangeAttributes.h"
#include "editor/styles/FontAttributes.h"
#include "medialib/text/FontSizes.h"
#include "medialib/forms/TFrame1.h"
#include "editor/styles/TPaintStyle.h"
#include "editor/styles/TShowFont.h"
#include "medialib/forms/TColorForm.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/BitmapFills.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/Registry.h"

#include <QComboBox>
#include <QVBoxLayout>
#include <QFrame>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <functional>

namespace {

// Indexes into attributeButtons_ and the Button field of the Attributes items. ButtonBorder also
// decides which button gets the border tag.
enum AttributeButtonIndex { ButtonShadowOffset = 0, ButtonShadowDrop = 1, ButtonBorder = 2, ButtonItalic = 3 };

// Character map programs tried in this order; the first found on PATH is started with no
// arguments and no shell.
const char* const CharacterMapPrograms[] = {"gucharmap", "kcharselect"};

// Returns the full path of the first program from CharacterMapPrograms found on PATH, or an empty
// string when none is found.
QString characterMapProgram()
{
    for (const char* name : CharacterMapPrograms) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The registry key under EditorSettings::Key that holds the style tiles' values.
QString styleKeyName()
{
    return QString::fromLatin1(EditorSettings::Key) + QStringLiteral("\\Style");
}

// The 16 x 16 image of a colour item: the pair's vertical gradient inside a frame.
QIcon colourPairIcon(const TColor32& top, const TColor32& bottom)
{
    // Rows and columns 1..14 hold the gradient, and f runs from 0 at y=1 to 1 at y=14, so the
    // first row is the top colour and the last row the bottom colour. Example: red going from 0 to
    // 255 gives 255*7/13+0.5 = 137.8 at y=8, which becomes 137.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 1; y <= 14; ++y) {
        const double f = (y - 1) / 13.0;
        const auto mix = [f](int a, int b) { return int(a + (b - a) * f + 0.5); };
        const QRgb rgb = qRgb(mix(top.Red(), bottom.Red()), mix(top.Green(), bottom.Green()), mix(top.Blue(), bottom.Blue()));
        for (int x = 1; x <= 14; ++x)
            image.setPixel(x, y, rgb);
    }
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // The one-pixel outline covers the outer ring, columns and rows 0 and 15, around the 1..14
    // interior.
    painter.drawRect(0, 0, 15, 15);
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// Builds the style bar, the Font, Attributes and Colors menus and the colour frame, and hooks the
// change callbacks of font_ and of the page background. The order matters: applyTilePattern needs
// both the tiles and preview_ to exist, and loadStyleTiles needs the tiles. The callbacks set at
// the end are undone when fontHandlers_ is released.
void TForm1::CreateFontActions()
{
    // The style bar under the page: the attribute buttons with their size popup, the size box,
    // the tiles and the preview tile, in as many rows as the window's width needs.
    QWidget* bar = topPanel_;
    auto* row = new WrappingRowLayout(bar);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(2);
    const auto separator = [bar] {
        auto* line = new QFrame(bar);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedSize(6, 32);
        return line;
    };
    // The size popup has one checkable item per FontSizes::Attribute size, with the size in its
    // data. Items are named through SizePopupItemName, so SizePopupOpened can find the checked one
    // by name.
    QMenu* sizePopup = PopupMenu(QStringLiteral("SizePopup"));
    for (int size : FontSizes::Attribute) {
        QAction* item = sizePopup->addAction(QString::number(size));
        item->setObjectName(styles::SizePopupItemName(size));
        item->setData(size);
        item->setCheckable(true);
    }
    const struct {
        const char* Name;
        const char* Caption;
        const char* Hint;
    } buttons[4] = {{"btShadowOffset", "O", "Shadow Offset"}, {"btShadowDrop", "D", "Shadow Drop"},
                    {"btBorder", "B", "Border"}, {"btItalic", "I", "Italic"}};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QString::fromLatin1(buttons[i].Name));
        button->setText(QString::fromLatin1(buttons[i].Caption));
        button->setToolTip(QString::fromLatin1(buttons[i].Hint));
        button->setCheckable(true);
        // The tag tells the size popup which size it sets: border for the border button only.
        button->setProperty("tag", i == ButtonBorder ? 1 : 0);
        // Italic has no size, so it gets no right-click popup.
        if (i != ButtonItalic) {
            button->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(button, &QToolButton::customContextMenuRequested, this, [this, button, sizePopup](const QPoint& Pos) {
                SizePopupOpened(button);
                // exec blocks until the popup closes and returns null when nothing is chosen. In
                // that case no size is set.
                if (QAction* chosen = sizePopup->exec(button->mapToGlobal(Pos)))
                    SizePopupClick(button, chosen->data().toInt());
            });
        }
        attributeButtons_[std::size_t(i)] = button;
        row->addWidget(button);
    }
    fontSizeBox_ = new QComboBox(bar);
    fontSizeBox_->setObjectName(QStringLiteral("FontSizeBox"));
    // The box is editable with NoInsert: a typed size is applied through FontSizeBoxSelect when
    // editing ends, but it is never added to the list.
    fontSizeBox_->setEditable(true);
    fontSizeBox_->setInsertPolicy(QComboBox::NoInsert);
    for (int size : FontSizes::Box)
        fontSizeBox_->addItem(QString::number(size));
    connect(fontSizeBox_, &QComboBox::activated, this, [this] { FontSizeBoxSelect(); });
    connect(fontSizeBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { FontSizeBoxSelect(); });
    row->addWidget(fontSizeBox_);
    row->addWidget(separator());

    QMenu* styleMenu = PopupMenu(QStringLiteral("StyleMenu"));
    // Tiles are tagged 1..StyleTileCount and kept in tiles_[tag-1]. The tag is also the suffix of
    // each tile's registry value names.
    for (int tag = 1; tag <= StyleTileCount; ++tag) {
        auto* tile = new TPaintStyle(bar);
        tile->setObjectName(QStringLiteral("Style%1").arg(tag));
        tile->Tag = tag;
        tile->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tile, &TPaintStyle::clicked, this, &TForm1::StyleClick);
        connect(tile, &TPaintStyle::customContextMenuRequested, this, [tile, styleMenu](const QPoint& Pos) {
            // A single styleMenu serves every tile. The right-clicked tile is stored in its
            // "owner" property, and each item reads it back through owner() when it runs.
            styleMenu->setProperty("owner", QVariant::fromValue(static_cast<QObject*>(tile)));
            const QList<QAction*> items = styleMenu->actions();
            // "Save..." and "Clear" need a style to act on.
            for (QAction* item : items)
                if (item->objectName() == QStringLiteral("StyleSave") || item->objectName() == QStringLiteral("StyleClear"))
                    item->setEnabled(!tile->Empty());
            styleMenu->exec(tile->mapToGlobal(Pos));
        });
        tiles_[std::size_t(tag - 1)] = tile;
        row->addWidget(tile);
    }
    preview_ = new TPaintStyle(bar);
    preview_->setObjectName(QStringLiteral("Preview"));
    connect(preview_, &TPaintStyle::clicked, this, [this] { PreviewClick(); });
    row->addWidget(separator());
    row->addWidget(preview_);
    // Returns null when the property holds no TPaintStyle, and then the item does nothing.
    const auto owner = [styleMenu] {
        return qobject_cast<TPaintStyle*>(styleMenu->property("owner").value<QObject*>());
    };
    // The helper captures by reference but is only used inside this function. The actions it makes
    // capture owner and Run by value.
    const auto addStyleItem = [&](const char* Name, const char* Caption, std::function<void(TPaintStyle*)> Run) {
        QAction* item = styleMenu->addAction(QString::fromLatin1(Caption), this, [owner, Run] {
            if (TPaintStyle* tile = owner())
                Run(tile);
        });
        item->setObjectName(QString::fromLatin1(Name));
    };
    applyTilePattern();
    addStyleItem("StyleAssign", "Assign", [this](TPaintStyle* Tile) { StyleAssign(Tile); });
    addStyleItem("StyleClear", "Clear", [this](TPaintStyle* Tile) { StyleClear(Tile); });
    // The tile is written to the registry after its own dialog returns, whatever that dialog did.
    addStyleItem("StyleSave", "Save...", [this](TPaintStyle* Tile) {
        Tile->SaveStyleAs();
        storeStyleTile(Tile);
    });
    addStyleItem("StyleLoad", "Load...", [this](TPaintStyle* Tile) {
        Tile->LoadStyleFrom();
        storeStyleTile(Tile);
    });

    // "F&ont".
    QMenu* fontMenu = EditorMenu(QStringLiteral("F&ont"));
    QAction* charMap = nullptr;
    editor::AddActions(this, fontMenu,
                       {{"FontChange", "Font...", QKeySequence(Qt::Key_F3), [this] {
                             // OK takes the same steps as a size picked in the box, so the caret
                             // keeps its baseline.
                             if (font_->Execute(this)) {
                                 FontDialogApply();
                                 FontSizeBoxSelect();
                             }
                         }},
                        {"", "Show...", {}, [this] {
                             // A single Show window is kept as a direct child and reused; a new
                             // one is made only when none exists.
                             auto* window = findChild<TShowFont*>(QString(), Qt::FindDirectChildrenOnly);
                             if (!window)
                                 window = new TShowFont(this);
                             window->ShowFont(font_->Font());
                             window->show();
                             window->raise();
                         }},
                        {"CharacterMap", "Character Map", {}, [this] {
                             const QString program = characterMapProgram();
                             // The warning covers both cases: no program was found, or
                             // startDetached failed.
                             if (program.isEmpty() || !QProcess::startDetached(program, {}))
                                 showWarning(QStringLiteral("No character map program could be started"));
                         },
                         &charMap},
                        {"ChangeAttributes", "Change Attributes", QKeySequence(Qt::ALT | Qt::Key_T),
                         [this] { Pakeisti(*font_); }}});
    // The item is hidden while no program is on PATH. It is checked again every time the menu
    // opens, so a program installed later makes it appear.
    charMap->setVisible(!characterMapProgram().isEmpty());
    connect(fontMenu, &QMenu::aboutToShow, charMap, [charMap] { charMap->setVisible(!characterMapProgram().isEmpty()); });

    // "Attri&butes".
    QMenu* attributes = EditorMenu(QStringLiteral("Attri&butes"));
    const struct {
        const char* Name;
        const char* Caption;
        Qt::Key Key;
        int Button;
    } items[4] = {{"AttribShadow", "Shadow Offset", Qt::Key_1, ButtonShadowOffset},
                  {"AttribBlock", "Shadow Drop", Qt::Key_2, ButtonShadowDrop},
                  {"AttribBorder", "Border", Qt::Key_3, ButtonBorder},
                  {"AttribItalic", "Italic", Qt::Key_4, ButtonItalic}};
    // Each item gets Alt+1..Alt+4. The same toggle runs from the menu item and from its style-bar
    // button.
    for (const auto& item : items) {
        QAction* action = attributes->addAction(QString::fromLatin1(item.Caption));
        action->setObjectName(QString::fromLatin1(item.Name));
        action->setShortcut(QKeySequence(Qt::ALT | item.Key));
        action->setCheckable(true);
        const int index = item.Button;
        // Shadow, drop and border flip bits in font_'s attributes. Italic goes through
        // ToggleItalic on the whole font_, and the caret is redrawn after it.
        const auto toggle = [this, index] {
            switch (index) {
            case ButtonShadowOffset: font_->SetAttributes(styles::ToggleShadowOffset(font_->Attributes())); break;
            case ButtonShadowDrop: font_->SetAttributes(styles::ToggleShadowDrop(font_->Attributes())); break;
            case ButtonBorder: font_->SetAttributes(styles::ToggleBorder(font_->Attributes())); break;
            default:
                styles::ToggleItalic(*font_);
                caret_->Redraw();
                break;
            }
            // AtributaiClick then sets the buttons from font_ and refreshes the preview. A
            // button's own toggled state is overwritten by the font's state.
            AtributaiClick();
        };
        connect(action, &QAction::triggered, this, toggle);
        connect(attributeButtons_[std::size_t(index)], &QToolButton::clicked, this, toggle);
    }
    attributes->addSeparator();
    QMenu* borderSize = attributes->addMenu(QStringLiteral("Border Size"));
    QMenu* shadowSize = attributes->addMenu(QStringLiteral("Shadow Size"));
    // Each size gets a Border Size item and a Shadow Size item, named through BorderSizeItemName
    // and ShadowSizeItemName. MenuAttributesClick finds them by these names to check the current
    // size.
    for (int size : FontSizes::Attribute) {
        QAction* b = borderSize->addAction(QString::number(size), this, [this, size] {
            font_->SetBorderSize(std::uint8_t(size));
            AtributaiClick();
        });
        b->setObjectName(styles::BorderSizeItemName(size));
        b->setCheckable(true);
        QAction* s = shadowSize->addAction(QString::number(size), this, [this, size] {
            font_->SetShadowSize(std::uint8_t(size));
            AtributaiClick();
        });
        s->setObjectName(styles::ShadowSizeItemName(size));
        s->setCheckable(true);
    }
    connect(attributes, &QMenu::aboutToShow, this, [this] { MenuAttributesClick(); });

    // "&Colors".
    QMenu* colours = EditorMenu(QStringLiteral("&Colors"));
    const char* const colourItems[] = {"Background...", "Foreground...", "Border...", "Shadow...", "Screen..."};
    // The data tag 0..4 indexes the pair tables in aboutToShow and in ChangeOneColor. Tag 4 is the
    // page's screen background, not a font colour.
    for (int tag = 0; tag < 5; ++tag) {
        QAction* item = colours->addAction(QString::fromLatin1(colourItems[tag]), this, [this, tag] { ChangeOneColor(tag); });
        item->setData(tag);
    }
    connect(colours, &QMenu::aboutToShow, this, [this, colours] {
        TTitle& page = *failas_->Title;
        const std::pair<const TColor32*, const TColor32*> pairs[5] = {
            {&font_->ColorBackgroundT(), &font_->ColorBackgroundB()}, {&font_->ColorForegroundT(), &font_->ColorForegroundB()},
            {&font_->ColorBorder(), &font_->ColorBorderB()}, {&font_->ColorShadow(), &font_->ColorShadowB()},
            {&page.TopFonas, &page.BottomFonas}};
        // Only items that carry data, the five colour items, get an icon showing their current top
        // and bottom colours.
        for (QAction* item : colours->actions())
            if (item->data().isValid())
                item->setIcon(colourPairIcon(*pairs[item->data().toInt()].first, *pairs[item->data().toInt()].second));
    });

    // The colour frame under the style bar, beside the layer panels, which keep the window's
    // whole height.
    frameColor_ = new TFrame1(topPanel_->parentWidget());
    frameColor_->setObjectName(QStringLiteral("FrameColor"));
    // The frame is added to the "PageColumn" layout only when that layout is found under the style
    // bar's parent.
    if (auto* column = topPanel_->parentWidget()->findChild<QVBoxLayout*>(QStringLiteral("PageColumn")))
        column->addWidget(frameColor_);
    TTitle& page = *failas_->Title;
    // The frame edits font_'s colours and the page background pair directly.
    frameColor_->SetSources(font_.get(), &page.TopFonas, &page.BottomFonas);
    // Each custom colour the frame sets is copied into settings_.CustomColours at once.
    frameColor_->OnCustomColorSet = [this] { keepCustomColours(); };
    // The settings are read after the window is made, before its first event.
    QTimer::singleShot(0, this, [this] { takeCustomColours(); });
    frameColor_->OnFrameClick = [this] {
        // Typing goes to the frame's edits now, not to the page.
        if (auto* tab = findChild<QAction*>(QStringLiteral("Tabuliacija")))
            tab->setEnabled(false);
        caret_->Visible = false;
        canvas_->viewport()->update();
    };

    // Every change of the page font: the preview follows once the change is complete, the frame
    // shows the colours now.
    font_->SetOnChange([this](void*) {
        // previewPending_ merges many changes into a single PreviewClick on the next pass of the
        // event loop. A style that sets size, colours and attributes in one go queues only one
        // refresh.
        if (!previewPending_) {
            previewPending_ = true;
            QTimer::singleShot(0, this, [this] {
                previewPending_ = false;
                PreviewClick();
            });
        }
        frameColor_->ShowColor();
        CaretFontChanged();
    });
    font_->OnApply = [this](void*) { FontDialogApply(); };
    page.TopFonas.OnChange = [this](void*) { BackgroundChanged(); };
    page.BottomFonas.OnChange = [this](void*) { BackgroundChanged(); };
    // The deleter detaches the callbacks set above when fontHandlers_ is reset or destroyed; it
    // does not delete the form. FontSizeBoxSelect also treats a null fontHandlers_ as a sign that
    // the page is gone.
    fontHandlers_ = std::shared_ptr<void>(this, [](void* Form) {
        auto* form = static_cast<TForm1*>(Form);
        form->font_->SetOnChange(nullptr);
        form->font_->OnApply = nullptr;
        form->failas_->Title->TopFonas.OnChange = nullptr;
        form->failas_->Title->BottomFonas.OnChange = nullptr;
    });

    loadStyleTiles();
    // The preview is marked non-empty and filled from font_ straight away, without waiting for the
    // first font change.
    preview_->SetEmpty(false);
    PreviewClick();
    refreshAttributeButtons();
    fontSizeBox_->setEditText(QString::number(font_->Font().Size()));
}

TPaintStyle* TForm1::StyleTile(int Tag) const
{
    return Tag >= 1 && Tag <= StyleTileCount ? tiles_[std::size_t(Tag - 1)] : nullptr;
}

// For each tile, the StyleFont record is applied when present. A missing StyleEmpty value counts
// as empty, and any nonzero value means empty. Only tiles that are not empty read their StyleFile
// name. Example: tag 3 with StyleFont3 but no StyleEmpty3 loads the style yet shows as empty.
void TForm1::loadStyleTiles()
{
    const ombrix::RegistryKey key(styleKeyName());
    for (TPaintStyle* tile : tiles_) {
        const QString tag = QString::number(tile->Tag);
        if (const auto record = key.readBinary(QStringLiteral("StyleFont") + tag))
            ApplyWholeFontRecord(tile->Style(), *record);
        const auto empty = key.readInteger(QStringLiteral("StyleEmpty") + tag);
        tile->SetEmpty(!empty || *empty != 0);
        if (!tile->Empty())
            tile->StyleName = key.readString(QStringLiteral("StyleFile") + tag).value_or(QString());
        tile->update();
    }
}

void TForm1::storeStyleTile(const TPaintStyle* Tile)
{
    // Written at once: a tile the designer set up survives whatever ends the program.
    ombrix::RegistryKey key(styleKeyName());
    const QString tag = QString::number(Tile->Tag);
    // The && chain stops at the first failed write, so the values after it are not written. A
    // failure is only logged to stderr.
    const bool ok = key.writeBinary(QStringLiteral("StyleFont") + tag, Tile->Style().SaveToBytes()) &&
                    key.writeString(QStringLiteral("StyleFile") + tag, Tile->StyleName) &&
                    key.writeInteger(QStringLiteral("StyleEmpty") + tag, Tile->Empty() ? 1 : 0);
    if (!ok)
        std::fprintf(stderr, "OmbrixEditor: the style tile %d could not be stored\n", Tile->Tag);
}

void TForm1::applyTilePattern()
{
    // The QImage wraps the bitmap's bits at 4 bytes per pixel, then copy() gives it pixels of its
    // own, since tile goes away on return. The tiles hold raw pointers, and stylePattern_ keeps
    // the image alive. The old image is released only at the final move, after every tile and the
    // preview point to the new one.
    const TBitmap32 tile = AlphaPatternTile(settings_.AlphaPattern);
    // The tiles keep the old picture until each takes the new one.
    auto pattern = std::make_shared<const QImage>(
        QImage(reinterpret_cast<const uchar*>(tile.Bits()), tile.Width(), tile.Height(), tile.Width() * 4,
            QImage::Format_ARGB32).copy());
    for (TPaintStyle* style : tiles_) {
        style->Pattern = pattern.get();
        style->update();
    }
    preview_->Pattern = pattern.get();
    preview_->update();
    stylePattern_ = std::move(pattern);
}

void TForm1::refreshAttributeButtons()
{
    // The three attribute buttons follow font_'s attribute bits, while Italic follows the font's
    // style.
    const TAtributai bits = font_->Attributes();
    attributeButtons_[ButtonShadowOffset]->setChecked(bits & TAtributas::Shadow);
    attributeButtons_[ButtonShadowDrop]->setChecked(bits & TAtributas::Block);
    attributeButtons_[ButtonBorder]->setChecked(bits & TAtributas::Border);
    attributeButtons_[ButtonItalic]->setChecked(font_->Font().Style() & fsItalic);
}

void TForm1::AtributaiClick()
{
    refreshAttributeButtons();
    PreviewClick();
}

void TForm1::PreviewClick()
{
    preview_->Style().AssignStyle(font_.get());
    preview_->SetEmpty(false);
    preview_->update();
}

// Keeps the size box and the buttons in step with the font at the caret. The preview is refreshed
// through the queued call in the change callback.
void TForm1::CaretFontChanged()
{
    fontSizeBox_->setEditText(QString::number(font_->Font().Size()));
    refreshAttributeButtons();
}

void TForm1::FontDialogApply()
{
    // The character sets are listed before the buttons, the preview and the size box are
    // refreshed.
    font_->ListCharSets();
    AtributaiClick();
    fontSizeBox_->setEditText(QString::number(font_->Font().Size()));
}

void TForm1::FontSizeBoxSelect()
{
    // The box can lose its focus while the window is taken down, after the page has gone.
    if (!fontHandlers_)
        return;
    font_->Font().SetSize(styles::FontSizeFromText(fontSizeBox_->currentText()));
    FontDialogApply();
    TTitle& page = *failas_->Title;
    // Keeps the baseline, y + Ascent, fixed. Example: ascent 40 becomes 52, so shift = -12. A
    // caret at y 100 moves to 88, and 88 + 52 = 140 = 100 + 40.
    const int oldAscent = caret_->Ascent;
    caret_->Redraw();
    const int shift = oldAscent - caret_->Ascent;
    TRaide* current = page.CurrentChar;
    if (shift != 0) {
        // With no current character, or at a line end, the caret moves by the shift and the
        // line-end mark's rectangle follows it, offset by RollOffset. Inside text, CurrentChar is
        // set to null instead.
        if (!current || current->IsLineEnd()) {
            // The baseline stays where it was.
            caret_->MoveTo(caret_->GetX(), caret_->GetY() + shift);
            if (current)
                current->Rect.moveTop(caret_->GetY() + page.RollOffset());
        } else {
            page.CurrentChar = nullptr;
        }
    }
    // Still set only at a line end, or when the ascent did not change. The caret's x is then taken
    // from that character's left edge minus CrawlOffset.
    if (page.CurrentChar)
        caret_->MoveTo(page.CurrentChar->Rect.left() - page.CrawlOffset(), caret_->GetY());
    canvas_->viewport()->update();
    canvas_->setFocus();
}

void TForm1::MenuAttributesClick()
{
    QMenu* menu = EditorMenu(QStringLiteral("Attri&butes"));
    const TAtributai bits = font_->Attributes();
    const std::pair<const char*, bool> checks[4] = {{"AttribShadow", bool(bits & TAtributas::Shadow)},
        {"AttribBlock", bool(bits & TAtributas::Block)}, {"AttribBorder", bool(bits & TAtributas::Border)},
        {"AttribItalic", bool(font_->Font().Style() & fsItalic)}};
    // Each attribute item's check is set from font_ when the menu opens.
    for (const auto& [name, on] : checks)
        if (QAction* item = menu->findChild<QAction*>(QString::fromLatin1(name)))
            item->setChecked(on);
    // A size no item shows is taken back to 3 here, as the menus are the place it shows.
    font_->SetBorderSize(std::uint8_t(styles::CheckedAttributeSize(font_->BorderSize())));
    font_->SetShadowSize(std::uint8_t(styles::CheckedAttributeSize(font_->ShadowSize())));
    const QString border = styles::BorderSizeItemName(font_->BorderSize());
    const QString shadow = styles::ShadowSizeItemName(font_->ShadowSize());
    // The two size groups are told apart by their names: those starting with 'N' and ending with
    // '1' are border items, and those starting with 'S' are shadow items, with StyleSave excluded.
    // The names from BorderSizeItemName and ShadowSizeItemName must keep this shape.
    for (QAction* item : menu->findChildren<QAction*>()) {
        if (item->objectName().startsWith(u'N') && item->objectName().endsWith(u'1'))
            item->setChecked(item->objectName() == border);
        else if (item->objectName().startsWith(u'S') && item->objectName() != QStringLiteral("StyleSave"))
            item->setChecked(item->objectName() == shadow);
    }
}

void TForm1::SizePopupOpened(QWidget* Owner)
{
    // A nonzero "tag" property means the border button, so the popup shows the border size; any
    // other owner, or none, shows the shadow size.
    const bool border = Owner && Owner->property("tag").toInt() != 0;
    const QString name = styles::SizePopupItemName(border ? font_->BorderSize() : font_->ShadowSize());
    for (QAction* item : PopupMenu(QStringLiteral("SizePopup"))->actions())
        item->setChecked(item->objectName() == name);
}

void TForm1::SizePopupClick(QWidget* Owner, int Size)
{
    // The chosen size is clamped to 1..MaxAttributeSize before it is stored.
    if (Owner && Owner->property("tag").toInt() != 0)
        font_->SetBorderSize(std::uint8_t(std::clamp(Size, 1, styles::MaxAttributeSize)));
    else
        font_->SetShadowSize(std::uint8_t(std::clamp(Size, 1, styles::MaxAttributeSize)));
    AtributaiClick();
}

// Applies Style to the text block when there is one. Without a block, the text tool first asks
// before changing the whole title, and "No" stops. A selected object takes the style only when it
// is a field; any other object ends the call unchanged. Otherwise ChangeAttributes works on the
// whole page, and StoreUndoState is passed in so that it can take the undo level itself.
void TForm1::Pakeisti(const TNewFontDialog& Style)
{
    TTitle& page = *failas_->Title;
    QRectF block;
    const bool hasBlock = TextBlockRect(block);
    if (!hasBlock) {
        if (Tool() == 1 &&
            ShowMessageForm(QStringLiteral("Change all symbols on this title?"), mbYesNo, QStringLiteral("Warning"),
                Qt::AlignHCenter, -1, -1, this) != mrYes)
            return;
        if (TGrafika* object = SelectedObject()) {
            FieldType* field = object->Kind() == gkField ? object->Field() : nullptr;
            if (!field)
                return;
            StoreUndoState();
            field->GetFontDialog().AssignStyle(&Style);
            object->Repaint();
            page.Modified = true;
            Redraw1Click();
            return;
        }
    }
    const styles::ChangeAttributesResult result = styles::ChangeAttributes(
        page, Style, hasBlock ? &block : nullptr, IsOutputSD16x9(), [this] { StoreUndoState(); });
    if (!result.Changed())
        return;
    // ChangeAttributes receives a pointer to block, and the block is selected again afterwards.
    if (hasBlock)
        page.SelectBlock(block);
    Redraw1Click();
}

void TForm1::ChangeOneColor(int Tag)
{
    TTitle& page = *failas_->Title;
    const struct {
        TColor32* Top;
        TColor32* Bottom;
        const char* Caption;
    } pairs[5] = {{&font_->ColorBackgroundT(), &font_->ColorBackgroundB(), "Set Background Color"},
                  {&font_->ColorForegroundT(), &font_->ColorForegroundB(), "Set Foreground Color"},
                  {&font_->ColorBorder(), &font_->ColorBorderB(), "Set Border Color"},
                  {&font_->ColorShadow(), &font_->ColorShadowB(), "Set Shadow Color"},
                  {&page.TopFonas, &page.BottomFonas, "Set Screen Color"}};
    // The table only holds pointers, so building it is harmless. A tag outside 0..4 returns before
    // it is used.
    if (Tag < 0 || Tag > 4)
        return;
    const auto& pair = pairs[Tag];
    // The colour form edits the chosen pair in place, and any custom colours changed in it are
    // then copied to the settings.
    ShowColorForm(*pair.Top, *pair.Bottom, false, QString::fromLatin1(pair.Caption), this);
    keepCustomColours();
}

void TForm1::takeCustomColours()
{
    // Only slots with a stored value overwrite the colour form's custom colour; the other slots
    // keep theirs.
    for (int n = 0; n < EditorSettings::CustomColourCount; ++n)
        if (const auto& colour = settings_.CustomColours[std::size_t(n)])
            TColorForm::CustomColor(n).SetValue(*colour);
    frameColor_->ShowColor();
}

void TForm1::keepCustomColours()
{
    // Every slot is written, so after this each setting holds a value.
    for (int n = 0; n < EditorSettings::CustomColourCount; ++n)
        settings_.CustomColours[std::size_t(n)] = TColorForm::CustomColor(n).GetValue();
}

void TForm1::BackgroundChanged()
{
    TTitle& page = *failas_->Title;
    page.Modified = true;
    // The screen layer is cleared to 0 and then filled with the page's top-to-bottom gradient.
    // Every change to either background colour redraws it.
    TBitmap32& screen = page.ScreenLayer->Bitmap();
    screen.Clear(0);
    FillBitmap32Gradient(&screen, page.TopFonas, page.BottomFonas);
    if (frameColor_)
        frameColor_->ShowColor();
    canvas_->Refresh();
}

void TForm1::StyleClick(TPaintStyle* Tile)
{
    if (!Tile || Tile->Empty())
        return;
    // The frame switches to the top part. If the pair it now shows (index 0..3) has equal top and
    // bottom in the tile's style, it switches to the solid part instead.
    frameColor_->SelectColorPart(styles::PartTop);
    const TNewFontDialog& style = Tile->Style();
    const std::pair<const TColor32*, const TColor32*> pairs[4] = {
        {&style.ColorBackgroundT(), &style.ColorBackgroundB()}, {&style.ColorForegroundT(), &style.ColorForegroundB()},
        {&style.ColorBorder(), &style.ColorBorderB()}, {&style.ColorShadow(), &style.ColorShadowB()}};
    const int shown = frameColor_->ColorPairIndex();
    if (shown >= 0 && shown < 4 && pairs[shown].first->GetValue() == pairs[shown].second->GetValue())
        frameColor_->SelectColorPart(styles::PartSolid);
    font_->AssignStyle(&style);
    refreshAttributeButtons();
    // With the text tool, only the caret takes the new style; no object is changed.
    if (Tool() == 1) {
        SetTool(1);
        caret_->Redraw();
        canvas_->viewport()->update();
        return;
    }
    TGrafika* object = SelectedObject();
    FieldType* field = object && object->Kind() == gkField ? object->Field() : nullptr;
    // Only a selected field takes the style, and an undo level is stored first.
    if (!field)
        return;
    StoreUndoState();
    TNewFontDialog& fieldStyle = field->GetFontDialog();
    fieldStyle.AssignStyle(font_.get());
    // The field gets size 0 for the border when the border bit is off, and size 0 for the shadow
    // when neither the shadow bit nor the block bit is on.
    const TAtributai bits = font_->Attributes();
    if (!(bits & TAtributas::Border))
        fieldStyle.SetBorderSize(0);
    if (!(bits & (TAtributas::Shadow | TAtributas::Block)))
        fieldStyle.SetShadowSize(0);
    object->Repaint();
    failas_->Title->Modified = true;
    Redraw1Click();
}

void TForm1::StyleAssign(TPaintStyle* Tile)
{
    Tile->Style().AssignStyle(font_.get());
    Tile->SetEmpty(false);
    // The name is cleared because the tile now holds the current font rather than a style loaded
    // from a file.
    Tile->StyleName.clear();
    Tile->update();
    storeStyleTile(Tile);
}

void TForm1::StyleClear(TPaintStyle* Tile)
{
    // Clear only marks the tile as empty. Its style data stays and is written along with the empty
    // flag.
    Tile->SetEmpty(true);
    Tile->update();
    storeStyleTile(Tile);
}
