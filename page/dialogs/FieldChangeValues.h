// What the bulk "Change" dialog asks of the page's fields, as plain values: for each of eight
// settings an old value to compare with, a new value to give, and whether to compare and whether
// to change. The test and the change of one field live here so that the walk over a page (the
// editor's command) and the dialog share one meaning of every box.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class FieldType;
class TNewFontDialog;

struct FieldChangeValues {
    // The rows, numbered as the dialog's compare and change boxes.
    enum Row { StartTime = 1, InEffect = 2, ShowTime = 3, OutEffect = 4, Source = 5, Font = 6, Locked = 7, Alignment = 8 };
    static constexpr int RowCount = 8;

    struct Side {
        Side();
        ~Side();
        Side(Side&&) noexcept;
        Side& operator=(Side&&) noexcept;

        QString StartTime = QStringLiteral("0");
        QByteArray InEffect = "Cut";
        QString InSpeed;
        QString ShowTime = QStringLiteral("Wait");
        QByteArray OutEffect = "Off";
        QString OutSpeed;
        QString Source;
        std::unique_ptr<TNewFontDialog> Style; // only its font is compared and given
        int Alignment = 0;                     // 0 left, 1 centre, 2 right, 3 none
        bool Locked = false;
    };

    Side Old;
    Side New;
    std::array<bool, RowCount + 1> Compare {}; // index by Row; 0 unused
    std::array<bool, RowCount + 1> Change {};
    bool Selected = false;                     // only the fields whose top-left lies in the text block

    // Both sides from one field, every box unchecked.
    void FillFrom(const FieldType& field);
    // The checked compare boxes all hold for field. Rolling and crawling fields never match: their
    // timing is the page's, not the cycle's.
    bool Matches(const FieldType& field) const;
    // The checked change boxes applied to field, each only where the value differs. beforeChange
    // runs before the first change (the caller takes its undo level there). Returns the rows changed
    // as bits (1 << Row), 0 when nothing changed.
    unsigned ApplyTo(FieldType& field, const std::function<void()>& beforeChange) const;
};
