// Loading and saving the program's settings from and to a large settings file (about 21 MB:
// 400 sections of 500 keys besides the program's own 120 settings), against reading (and
// writing) the same bytes whole. The settings set reads the file once per load and writes it once
// per save, so its time is that of reading the text once plus one pass over it, whatever the
// number of settings (a read, and a rewrite, of the whole file per setting took seconds). Prints
// both ratios.

#include "BenchRatios.h"
#include "IniFile.h"
#include "USystemParameters.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

constexpr int kForeignSections = 400;
constexpr int kKeysPerSection = 500;
constexpr int kSettings = 120;

struct TFixture {
    std::filesystem::path Root;
    std::string File;
    std::string Text;

    TFixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallowin-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        Root = pattern;
        File = (Root / "Tallowin.INI").string();
        for (int s = 0; s < kForeignSections; ++s) {
            Text += "[Other" + std::to_string(s) + "]\r\n";
            for (int k = 0; k < kKeysPerSection; ++k)
                Text += "Key" + std::to_string(k) + "=" + std::string(90, 'v') + "\r\n";
            Text += "\r\n";
        }
        // The program's own sections last, so that every lookup passes the others.
        for (int i = 0; i < kSettings; ++i)
            Text += "[Font" + std::to_string(i) + "]\r\nFontName=Arial\r\n\r\n";
        Restore();
    }
    std::string ReadWhole() const
    {
        std::ifstream in(File, std::ios::binary | std::ios::ate);
        std::string text(static_cast<size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        return text;
    }
    ~TFixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Root, ignored);
    }
    void Restore() const { std::ofstream(File, std::ios::binary | std::ios::trunc) << Text; }
    void Register(TSystemParameterSet& set) const
    {
        for (int i = 0; i < kSettings; ++i)
            set.Register("Font" + std::to_string(i), "FontName", "Courier New", TSystemParameter::kStored);
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

void BM_SettingsLoad(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) {
        TSystemParameterSet set(f.File);
        f.Register(set);
        set.Load();
        benchmark::DoNotOptimize(set.Items(0)->Value);
    }
}

void BM_ReadWholeFile(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) {
        std::string text = f.ReadWhole();
        benchmark::DoNotOptimize(text);
    }
}

void BM_SettingsSave(benchmark::State& state)
{
    TFixture& f = Fixture();
    TSystemParameterSet set(f.File);
    f.Register(set);
    set.Load();
    for (int i = 0; i < set.Count(); ++i)
        set.Items(i)->Value = "Times New Roman";
    for (auto _ : state)
        set.Save();
    f.Restore();
}

void BM_ReadAndWriteWholeFile(benchmark::State& state)
{
    TFixture& f = Fixture();
    const std::string copy = f.File + ".copy";
    for (auto _ : state) {
        const std::string text = f.ReadWhole();
        std::ofstream(copy, std::ios::binary | std::ios::trunc) << text;
        std::filesystem::rename(copy, f.File + ".moved");
    }
}

BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ReadAndWriteWholeFile)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(
        argc, argv,
        {{{"BM_SettingsLoad", "BM_ReadWholeFile"}, "settings load / read the file (no goal)"},
         {{"BM_SettingsSave", "BM_ReadAndWriteWholeFile"}, "settings save / read and write it (no goal)"}});
}
