// XML loading and HTML parsing against libxml2 on the same 10 MB texts, and the growth of the documents' costs:
// each measure runs at two sizes, ten times apart.

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <string>

#include "pavlet/documents/html/html_elem_tree.h"
#include "pavlet/documents/xml/collection_exchange.h"

namespace {

constexpr int kTenMegabytes = 10 << 20;

// Records of a settings-like document: elements with attributes, texts and nesting.
std::string XmlText(int bytes) {
    std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>\r\n";
    for (int i = 0; text.size() < size_t(bytes); ++i) {
        const std::string n = std::to_string(i);
        text += "\t<record id=\"" + n + "\" kind=\"entry\" owner=\"someone\">\r\n\t\t<name>item " + n +
                "</name>\r\n\t\t<value unit=\"mm\">" + n + "5</value>\r\n\t\t<flag/>\r\n\t</record>\r\n";
    }
    return text + "</root>\r\n";
}

// A page that is mostly one table, with a little around it.
std::string HtmlText(int bytes) {
    std::string text = "<html><head><title>t</title></head><body><p>Intro &amp; text</p><table border=1>\r\n";
    for (int i = 0; text.size() < size_t(bytes); ++i) {
        const std::string n = std::to_string(i);
        text += "<tr><td class=\"a\">row " + n + "</td><td>" + n + "</td><td><b>bold</b> cell</td><td>x</td></tr>\r\n";
    }
    return text + "</table></body></html>\r\n";
}

void XmlLoadPavlet(benchmark::State& state) {
    const std::string text = XmlText(static_cast<int>(state.range(0)));
    TXmlDoc doc;
    for (auto _ : state) benchmark::DoNotOptimize(doc.LoadBuffer(text.data(), static_cast<int>(text.size()), 936));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void XmlLoadLibxml2(benchmark::State& state) {
    const std::string text = XmlText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void HtmlParsePavlet(benchmark::State& state) {
    const std::string text = HtmlText(static_cast<int>(state.range(0)));
    CHtmlParser parser;
    parser.LoadFromBuffer(text.c_str());
    CHtmlElemTree tree;
    for (auto _ : state) benchmark::DoNotOptimize(parser.RenderParser(&tree));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void HtmlParseLibxml2(benchmark::State& state) {
    const std::string text = HtmlText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        htmlDocPtr doc = htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                        HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Hostile texts, whose cost must grow with their length alone.
std::string Repeated(const std::string& head, const std::string& unit, const std::string& tail, int bytes) {
    std::string text = head;
    while (text.size() < size_t(bytes)) text += unit;
    return text + tail;
}

// Top-level elements that each re-enter the root and give it one more attribute.
void XmlRootReentry(benchmark::State& state) {
    const std::string text = Repeated("", "<a x='1'/>", "", static_cast<int>(state.range(0)));
    TXmlDoc doc;
    for (auto _ : state) benchmark::DoNotOptimize(doc.LoadBuffer(text.data(), static_cast<int>(text.size()), 936));
}

// Open inline elements, then as many end tags of a higher level that close none of them.
void HtmlStrayEndTags(benchmark::State& state) {
    const int half = static_cast<int>(state.range(0)) / 2;
    const std::string text = Repeated("", "<b>", "", half) + Repeated("", "</table>", "", half);
    CHtmlParser parser;
    parser.LoadFromBuffer(text.c_str());
    CHtmlElemTree tree;
    for (auto _ : state) benchmark::DoNotOptimize(parser.RenderParser(&tree));
}

// One cell whose parameter text holds many attributes, as a table's conversion reads it.
void HtmlManyAttributes(benchmark::State& state) {
    std::string text;
    for (int i = 0; text.size() < size_t(state.range(0)); ++i) text += " a" + std::to_string(i) + "=1";
    for (auto _ : state) {
        CHtmlTokenOption options;
        benchmark::DoNotOptimize(options.AddOptions(text.c_str()));
    }
}

// INI text of one section with many keys, and of many sections.
void XmlIniManyNames(benchmark::State& state) {
    std::string text = "[s]\r\n";
    for (int i = 0; text.size() < size_t(state.range(0)) / 2; ++i) text += "k" + std::to_string(i) + "=v\r\n";
    for (int i = 0; text.size() < size_t(state.range(0)); ++i) text += "[s" + std::to_string(i) + "]\r\n";
    for (auto _ : state) {
        TXmlDoc doc;
        benchmark::DoNotOptimize(doc.ImportIniText(doc.GetRootElement(), text.data(), int(text.size()), 936));
    }
}

void XmlSave(benchmark::State& state) {
    const std::string text = XmlText(static_cast<int>(state.range(0)));
    TXmlDoc doc;
    doc.LoadBuffer(text.data(), static_cast<int>(text.size()), 936);
    int size = 0;
    doc.Serialize(nullptr, 0, &size, 936, 936);
    std::string out(size_t(size), '\0');
    for (auto _ : state) benchmark::DoNotOptimize(doc.Serialize(out.data(), size, &size, 936, 936));
}

void CollectionStore(benchmark::State& state) {
    TArray<UINT, UINT> values;
    for (int i = 0; i < state.range(0); ++i) values.Add(UINT(i) * 2654435761u);
    for (auto _ : state) {
        TXmlProfile profile("R", 936, FALSE, 0);
        TXmlSection section = profile.GetSection("Values");
        benchmark::DoNotOptimize(values.Serialize(&section));
    }
}

void TableConvert(benchmark::State& state) {
    const std::string text = HtmlText(static_cast<int>(state.range(0)));
    CHtmlElemTree tree;
    tree.LoadFromBufferAndParser(text.c_str());
    for (auto _ : state) {
        CFreeTableList tables;
        tree.ConvertToFreeTables(1, 1, 1, &tables);
        TPavStr picture;
        static_cast<CFreeTable*>(tables.m_lstTables.GetHead())->GetTableText(picture);
        benchmark::DoNotOptimize(picture.GetLength());
    }
}

BENCHMARK(XmlLoadPavlet)->Arg(kTenMegabytes)->Arg(kTenMegabytes / 10)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlLoadLibxml2)->Arg(kTenMegabytes)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlParsePavlet)->Arg(kTenMegabytes)->Arg(kTenMegabytes / 10)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlParseLibxml2)->Arg(kTenMegabytes)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlRootReentry)->Arg(1 << 20)->Arg((1 << 20) / 10)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlStrayEndTags)->Arg(1 << 20)->Arg((1 << 20) / 10)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlManyAttributes)->Arg(1 << 20)->Arg((1 << 20) / 10)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlIniManyNames)->Arg(1 << 20)->Arg((1 << 20) / 10)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlSave)->Arg(kTenMegabytes)->Arg(kTenMegabytes / 10)->Unit(benchmark::kMillisecond);
BENCHMARK(CollectionStore)->Arg(1000000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(TableConvert)->Arg(kTenMegabytes)->Arg(kTenMegabytes / 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
