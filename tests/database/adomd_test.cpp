// CJetEngine on SQLite files, and CAdomd over an in-memory cube.

#include "pavlet/database/adomd.h"
#include "database/olap.h"
#include "database/provider/backend.h"
#include "database_fixture.h"

namespace pavlet::test {
namespace {

// Two axes: quarters across, cities down; the cell of Q2 in Shanghai is empty.
class MemoryCube : public olap::Cellset {
public:
    long AxisCount() const override { return 2; }
    long PositionCount(long axis) const override { return static_cast<long>(Axis(axis).size()); }
    std::string Caption(long axis, long position) const override {
        const auto& names = Axis(axis);
        if (position < 0 || position >= static_cast<long>(names.size()))
            provider::Raise(E_INVALIDARG, "No such position.");
        return names[static_cast<size_t>(position)];
    }
    _variant_t Cell(const std::vector<_variant_t>& index) const override {
        long column = 0, row = 0;
        if (index.size() == 1 && index[0].vt == VT_I4) {
            column = index[0].lVal % 2;
            row = index[0].lVal / 2;
        } else if (index.size() == 2 && index[0].vt == VT_BSTR) {
            column = Find(0, static_cast<const char*>(_bstr_t(index[0].bstrVal, true)));
            row = Find(1, static_cast<const char*>(_bstr_t(index[1].bstrVal, true)));
        } else if (index.size() == 2) {
            column = index[0].lVal;
            row = index[1].lVal;
        } else {
            provider::Raise(E_INVALIDARG, "The index does not match the axes.");
        }
        if (column < 0 || column > 1 || row < 0 || row > 1) provider::Raise(E_INVALIDARG, "The cell is out of range.");
        static const double kValues[2][2] = {{120.5, 130}, {98, 0}};
        if (row == 1 && column == 1) return _variant_t();
        return _variant_t(kValues[row][column]);
    }

private:
    static const std::vector<std::string>& Axis(long axis) {
        static const std::vector<std::string> quarters{"Q1", "Q2"}, cities{"Beijing", "Shanghai"};
        if (axis == 0) return quarters;
        if (axis == 1) return cities;
        provider::Raise(E_INVALIDARG, "No such axis.");
    }
    long Find(long axis, const std::string& caption) const {
        for (long i = 0; i < PositionCount(axis); ++i) {
            if (Caption(axis, i) == caption) return i;
        }
        return -1;
    }
};

class MemorySource : public olap::Source {
public:
    std::unique_ptr<olap::Cellset> Execute(const std::string& mdx) override {
        if (mdx.find("SELECT") == std::string::npos) provider::Raise(0x80040E14, "The MDX statement is not valid.");
        return std::make_unique<MemoryCube>();
    }
};

TEST(AdomdTest, ReadsCellsAxesAndCaptions) {
    olap::RegisterProvider("MemoryCube", [](const std::string&) { return std::make_unique<MemorySource>(); });
    CAdomd cube;
    cube.SetConnectionString("Provider=MemoryCube;Data Source=local");
    ASSERT_TRUE(cube.OpenDB("any", "thing"));
    EXPECT_TRUE(cube.IsConnect());
    ASSERT_TRUE(cube.Execute("SELECT ..."));
    ASSERT_TRUE(cube.Execute("SELECT again"));  // the first cellset is closed, not kept
    EXPECT_EQ(cube.GetAxesCount(), 2);
    EXPECT_EQ(cube.GetAxisCount(1), 2);
    EXPECT_EQ(cube.GetAxisName(1, 1), "Shanghai");
    EXPECT_EQ(cube.GetCellValue(0L), "120.5");
    const long coordinates[] = {1, 0};
    EXPECT_EQ(cube.GetCellValue(coordinates, 2), "130");
    const char* const members[] = {"Q1", "Shanghai"};
    EXPECT_EQ(cube.GetCellValue(members, 2), "98");
    EXPECT_EQ(cube.GetCellValue(3L), "");  // empty
    const long outside[] = {5, 0};
    EXPECT_EQ(cube.GetCellValue(outside, 2), "");
    EXPECT_THAT(cube.GetLastError().GetString(), ::testing::StartsWith("CAdomd Error\n\tCode=80070057"));
    _variant_t value;
    EXPECT_FALSE(cube.GetCellValue(outside, 2, value));
    EXPECT_THROW(cube.GetAxisCount(7), _com_error);
    EXPECT_FALSE(cube.Execute("DROP"));
    cube.FreeAll();
    EXPECT_FALSE(cube.Execute("SELECT"));  // no connection: nothing recorded
    EXPECT_THROW(cube.GetAxesCount(), _com_error);
    olap::RegisterProvider("MemoryCube", nullptr);
}

TEST(AdomdTest, AMissingProviderIsReported) {
    CAdomd cube;
    cube.SetConnectionString("Provider=MSOLAP;Data Source=server");
    EXPECT_FALSE(cube.OpenDB());
    EXPECT_THAT(cube.GetLastError().GetString(), ::testing::StartsWith("CAdomd Error\n\tCode="));
    // Windows has its own OLAP objects, which then give the error; elsewhere there are none to try.
    if (!IsWindows()) {
        EXPECT_THAT(cube.GetLastError().GetString(), ::testing::HasSubstr("Provider cannot be found"));
    }
    EXPECT_FALSE(cube.IsConnect());
}

TEST(JetEngineTest, CompactsSqliteFilesOnly) {
    SKIP_UNDER_WINE("the SQLite ODBC driver for Windows is not installed under Wine");
    TempFolder folder;
    const std::string source = folder.Path("big.db"), target = folder.Path("small.db");
    {
        CADODatabase db;
        ASSERT_TRUE(db.Open(("DRIVER=SQLite3;Database=" + source + ";").c_str()));
        ASSERT_TRUE(db.Execute("create table t (body text)"));
        ASSERT_TRUE(db.Execute("insert into t values ('kept')"));
    }
    ASSERT_TRUE(CJetEngine::CCompactDatabase(("Data Source=" + source).c_str(), ("Data Source=" + target).c_str()));
    CADODatabase check;
    ASSERT_TRUE(check.Open(("DRIVER=SQLite3;Database=" + target + ";").c_str()));
    CADORecordset rows(&check);
    ASSERT_TRUE(rows.Open("select body from t", CADORecordset::openQuery));
    CString body;
    rows.GetFieldValue(0, body);
    EXPECT_EQ(body, "kept");
    // The destination exists now: nothing is written over it.
    EXPECT_FALSE(CJetEngine::CCompactDatabase(source.c_str(), target.c_str()));
    EXPECT_FALSE(CJetEngine::CCompactDatabase(folder.Write("other.mdb", "Standard Jet DB").c_str(),
                                              folder.Path("out.mdb").c_str()));
}

}  // namespace
}  // namespace pavlet::test
