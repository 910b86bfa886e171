// ANSI conversions as a 20,000-row play list (four cells a row) and automation lines make them:
// 80,000 short texts each way, in the configured code page (a settings store holding "CodePage",
// as on a playout machine) and with the code page passed in. The configured form should cost
// about what the explicit one does: the setting is not read per conversion.
#include "platform/system/AnsiText.h"
#include "platform/system/Registry.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int Conversions = 80000;

// A settings store of its own for the whole run, with the code page set.
void configure()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (dir)
        return;
    dir = std::make_unique<QTemporaryDir>();
    qputenv("OMBRIX_CONFIG_DIR", dir->path().toLocal8Bit());
    ombrix::RegistryKey(QStringLiteral("\\Software\\Ombrix")).writeInteger(QStringLiteral("CodePage"), 1252);
}

const QByteArray Cell("C:\\Grafik\\Stra\xdf" "e 12.pgw");

void BM_AnsiToUnicode(benchmark::State& state)
{
    configure();
    const int codePage = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < Conversions; ++i)
            benchmark::DoNotOptimize(ombrix::ansiToUnicode(Cell, codePage));
    }
    state.SetItemsProcessed(state.iterations() * Conversions);
}

void BM_UnicodeToAnsi(benchmark::State& state)
{
    configure();
    const int codePage = int(state.range(0));
    const QString text = ombrix::ansiToUnicode(Cell, 1252);
    for (auto _ : state) {
        for (int i = 0; i < Conversions; ++i)
            benchmark::DoNotOptimize(ombrix::unicodeToAnsi(text, codePage));
    }
    state.SetItemsProcessed(state.iterations() * Conversions);
}

} // namespace

// Argument 0: the configured code page; 1252: passed in.
BENCHMARK(BM_AnsiToUnicode)->Arg(0)->Arg(1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnicodeToAnsi)->Arg(0)->Arg(1252)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
