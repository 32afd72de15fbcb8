// Conversions between code page 936 and UTF-16, against the system converter doing the same work.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "pavlet/platform/system.h"

namespace {

// Mixed Chinese and ASCII text in code page 936, about 4 KB.
std::string SampleText() {
    std::string text;
    while (text.size() < 4096)
        text += "\xD6\xD0\xCE\xC4 text \xB2\xE2\xCA\xD4, 12345 \xCE\xB4\xD6\xAA\xD7\xB4\xCC\xAC\r\n";
    return text;
}

void Pavlet936ToWide(benchmark::State& state) {
    const std::string text = SampleText();
    std::u16string wide(text.size(), u'\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                                     static_cast<int>(wide.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Iconv936ToWide(benchmark::State& state) {
    const std::string text = SampleText();
    std::u16string wide(text.size(), u'\0');
    const iconv_t converter = iconv_open("UTF-16LE", "CP936");
    for (auto _ : state) {
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* out = reinterpret_cast<char*>(wide.data());
        size_t outLeft = wide.size() * sizeof(char16_t);
        benchmark::DoNotOptimize(iconv(converter, &in, &inLeft, &out, &outLeft));
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void PavletWideTo936(benchmark::State& state) {
    const std::string text = SampleText();
    std::u16string wide(text.size(), u'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                                        static_cast<int>(wide.size()))));
    std::string back(text.size(), '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), back.data(),
                                                     static_cast<int>(back.size()), nullptr, nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void IconvWideTo936(benchmark::State& state) {
    const std::string text = SampleText();
    std::u16string wide(text.size(), u'\0');
    wide.resize(static_cast<size_t>(MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                                        static_cast<int>(wide.size()))));
    std::string back(text.size(), '\0');
    const iconv_t converter = iconv_open("CP936", "UTF-16LE");
    for (auto _ : state) {
        char* in = reinterpret_cast<char*>(wide.data());
        size_t inLeft = wide.size() * sizeof(char16_t);
        char* out = back.data();
        size_t outLeft = back.size();
        benchmark::DoNotOptimize(iconv(converter, &in, &inLeft, &out, &outLeft));
    }
    iconv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(Pavlet936ToWide);
BENCHMARK(Iconv936ToWide);
BENCHMARK(PavletWideTo936);
BENCHMARK(IconvWideTo936);

}  // namespace

BENCHMARK_MAIN();
