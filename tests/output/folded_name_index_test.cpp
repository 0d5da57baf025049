#include "output/folded_name_index.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace morlo::test {
namespace {

// Names that agree in their first eight bytes, end there, differ only past them, differ in case
// or hold bytes above the ASCII range: the index lists them as a tree of folded names would,
// each under the form first met.
TEST(FoldedNameIndex, ListsTheFirstFormOfEachNameInFoldedOrder) {
    const std::vector<std::string> names = {
        "commonprefix_b.qc", "Zeta.qc", "commonpr", "COMMONPREFIX_A.qc", "commonpr.qc", "\xe9t\xe9.qc",
        "commonprefix_a.QC", "a", "", "_util.qc", "commonprefix", "zeta.QC", "\x7f.qc", "A",
    };
    output::FoldedNameIndex<std::string> index;
    std::map<std::string, std::string> tree;
    for (const std::string& name : names) {
        bool added = false;
        const std::size_t position = index.FindOrAdd(name, added);
        if (added) index[position] = name;
        EXPECT_EQ(added, tree.try_emplace(output::FoldCase(name), name).second) << name;
    }
    std::vector<std::string> expected;
    for (const auto& [folded, name] : tree) expected.push_back(name);
    EXPECT_EQ(index.TakeInFoldedOrder(), expected);
    bool added = false;
    index.FindOrAdd("a", added);
    EXPECT_TRUE(added) << "taking the entries empties the index";
}

}  // namespace
}  // namespace morlo::test
