#include "editors/common/table_rows.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace table_rows_test {

using namespace classlib;

TEST(TableRows, ARefusedValueLeavesTheTableBrowsableAndShown) {
    TClientDataSet ds;
    TField* id = ds.CreateField("Zone_ID", TFieldType::ftInteger);
    ds.CreateField("Zn_Speed", TFieldType::ftWord);
    ds.CreateDataSet();
    for (int i = 1; i <= 3; ++i)
        ds.AppendRecord({i, 200});
    ds.SetRecNo(2);

    // Row 2's value is no number: the field refuses it in the middle of the fill.
    const std::vector<QString> speeds = {"5", "x", "7"};
    EXPECT_ANY_THROW(editors::common::fillRows(&ds, speeds.size(), [&](TDataSet* d, size_t row) {
        editors::common::setRowText(d, "Zn_Speed", speeds[row]);
    }));
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(ds.ControlsDisabled());
    std::vector<int> read;
    editors::common::forEachRow(
        &ds, [&](TDataSet* d) { read.push_back(editors::common::rowInt(d, "Zn_Speed")); });
    EXPECT_EQ(read, (std::vector<int>{5, 200, 200}));
    EXPECT_EQ(id->AsInteger(), 1);

    // A reader that raises also gives the controls back.
    EXPECT_ANY_THROW(
        editors::common::forEachRow(&ds, [](TDataSet*) { throw std::runtime_error("x"); }));
    EXPECT_FALSE(ds.ControlsDisabled());
}

} // namespace table_rows_test
