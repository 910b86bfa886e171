// OmbrixXlsCell FILE SHEET ROW COLUMN
//
// Prints the text of one cell of a binary ".xls" workbook (row and column from 1) as UTF-8 and
// exits with 0; exits with 1 when the file, sheet or cell cannot be read. The workbook reader is
// a C library that hostile files have been seen to crash, so the programs never call it
// themselves: they run this helper for each reading, and a fault here costs one empty value.
#include <QByteArray>
#include <QString>

#include <freexl.h>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Far more than a workbook that holds field values; the caller caps its own reading as well.
constexpr long long MaxWorkbookBytes = 64LL * 1024 * 1024;
// A cell holds at most 32767 characters: this bounds its UTF-8 text with room to spare.
constexpr qsizetype MaxCellBytes = 256 * 1024;

// A runaway reading ends here rather than in the caller's time-out, and leaves no core file.
void limitResources()
{
    const rlimit cpu {10, 10};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core {0, 0};
    setrlimit(RLIMIT_CORE, &core);
}

bool readNumber(const char* text, unsigned int& value)
{
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > 0xFFFFFFu)
        return false;
    value = static_cast<unsigned int>(n);
    return true;
}

QByteArray cellText(const void* handle, unsigned short sheetIndex, unsigned int row, unsigned int column, bool& found)
{
    found = false;
    unsigned int rows = 0;
    unsigned short columns = 0;
    FreeXL_CellValue cell {};
    // Only cells inside the sheet's dimensions are asked for: the library answers others with an error.
    if (freexl_select_active_worksheet(handle, sheetIndex) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK || row - 1 >= rows || column - 1 >= columns
        || freexl_get_cell_value(handle, row - 1, static_cast<unsigned short>(column - 1), &cell) != FREEXL_OK)
        return {};
    found = true;
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QByteArray::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return QString::number(cell.value.double_value, 'g', 15).toUtf8();
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QByteArray(cell.value.text_value) : QByteArray();
    default:
        return {};
    }
}

} // namespace

int main(int argc, char** argv)
{
    limitResources();
    unsigned int row = 0;
    unsigned int column = 0;
    if (argc != 5 || !readNumber(argv[3], row) || !readNumber(argv[4], column)) {
        std::fputs("usage: OmbrixXlsCell FILE SHEET ROW COLUMN\n", stderr);
        return 1;
    }
    struct stat info {};
    if (stat(argv[1], &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxWorkbookBytes)
        return 1;
    const QString sheet = QString::fromLocal8Bit(argv[2]);

    const void* handle = nullptr;
    if (freexl_open(argv[1], &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return 1;
    }
    bool found = false;
    QByteArray text;
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) == FREEXL_OK) {
        for (unsigned int i = 0; i < sheets && i <= 0xFFFF; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) == FREEXL_OK && name
                && QString::fromUtf8(name) == sheet) {
                text = cellText(handle, static_cast<unsigned short>(i), row, column, found);
                break;
            }
        }
    }
    freexl_close(handle);
    if (!found)
        return 1;
    if (text.size() > MaxCellBytes)
        text.truncate(MaxCellBytes);
    return std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) == std::size_t(text.size())
                   && std::fflush(stdout) == 0
               ? 0
               : 1;
}
