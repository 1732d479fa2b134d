// Language files of 20 000 keys in 10 languages: reading, writing, and Lexmill opening one.
#include "i18n/lng_file.h"
#include "lexmill/main_frm.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Generates one large language file in memory and times four uses of it: plain reading and
// writing, then a Lexmill form opening and saving it. Reading and both Lexmill cases start from
// one copy on disk, written by the first call of fixture(); the save cases put their output beside
// it in the same temporary folder. With these sizes a file holds 20000 * 10 = 200000 texts.
constexpr int kKeys = 20000;
constexpr int kLanguages = 10;

i18n::LngFile bigFile() {
    i18n::LngFile f;
    for (int l = 0; l < kLanguages; ++l)
        f.languages.push_back("Language " + std::to_string(l));
    f.entries.reserve(kKeys);
    for (int k = 0; k < kKeys; ++k) {
        i18n::LngEntry e;
        e.key = "TLabel(Label" + std::to_string(k) + ".Caption)";
        for (int l = 0; l < kLanguages; ++l)
            e.texts.push_back("Text of entry " + std::to_string(k) + " in language " +
                              std::to_string(l));
        f.entries.push_back(std::move(e));
    }
    return f;
}

struct Fixture {
    // Stays before path, whose initialiser asks for the folder's name: members are initialised in
    // the order declared.
    QTemporaryDir dir;
    std::string path = (dir.path() + "/Big.lng").toStdString();
    Fixture() { i18n::writeLngFile(path, bigFile()); }
};

// Built on the first call, which every case makes before its loop, so the writing is not timed.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadLng(benchmark::State& state) {
    const std::string& path = fixture().path;
    for (auto _ : state)
        benchmark::DoNotOptimize(i18n::readLngFile(path));
}
BENCHMARK(BM_LoadLng)->Unit(benchmark::kMillisecond);

void BM_SaveLng(benchmark::State& state) {
    const i18n::LngFile f = bigFile();
    const std::string path = fixture().dir.path().toStdString() + "/Saved.lng";
    for (auto _ : state)
        i18n::writeLngFile(path, f);
}
BENCHMARK(BM_SaveLng)->Unit(benchmark::kMillisecond);

void BM_LexmillOpen(benchmark::State& state) {
    const QString path = QString::fromStdString(fixture().path);
    TMainFrm frm;
    for (auto _ : state)
        benchmark::DoNotOptimize(frm.OpenLanguageFile(path));
}
BENCHMARK(BM_LexmillOpen)->Unit(benchmark::kMillisecond);

// Opening comes before the loop, so only the save is timed; each iteration writes to the same
// path.
void BM_LexmillSave(benchmark::State& state) {
    TMainFrm frm;
    frm.OpenLanguageFile(QString::fromStdString(fixture().path));
    const QString path = fixture().dir.path() + "/LexmillSaved.lng";
    for (auto _ : state)
        benchmark::DoNotOptimize(frm.SaveLanguageFile(path));
}
BENCHMARK(BM_LexmillSave)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Before QApplication, which reads it; the 0 keeps a value the environment already has.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
