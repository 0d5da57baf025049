// The statement list keeps entry numbers in the nodes and hangs inserted do openings on the
// entry they precede: these cases pin the order that comes out against what a plain list,
// searched from the start or from `from`, would hold.

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "decompiler/statement_list.h"
#include "decompiler/translation_context.h"

namespace morlo::decompiler {
namespace {

text::Node* NewNode() { return text::MakeNode<text::ReturnNode>(image::kVoid); }

// Appends the node as the statement at `statementIndex` does.
text::Node* AppendAt(StatementList& list, std::int32_t statementIndex, text::Node* node = NewNode()) {
    statementCounter = statementIndex;
    list.Append(node);
    return node;
}

std::vector<text::Node*> Taken(StatementList& list) {
    const std::span<text::Node*> nodes = list.Take();
    return {nodes.begin(), nodes.end()};
}

TEST(StatementList, RemovalTakesANodeOutOnlyWhileItIsListed) {
    StatementList list;
    text::Node* a = AppendAt(list, 0);
    text::Node* b = AppendAt(list, 1);
    text::Node* c = AppendAt(list, 2);
    EXPECT_TRUE(list.Remove(b));
    EXPECT_FALSE(list.Remove(b));
    EXPECT_FALSE(list.Remove(NewNode()));  // never appended
    EXPECT_EQ(Taken(list), (std::vector{a, c}));

    // The entry number `a` kept from the list just taken names a node of the next list.
    text::Node* d = AppendAt(list, 0);
    EXPECT_FALSE(list.Remove(a));
    EXPECT_EQ(Taken(list), (std::vector{d}));
}

TEST(StatementList, ANodeAppendedTwiceStandsTwiceAndIsRemovedAtItsLastEntry) {
    StatementList list;
    text::Node* a = AppendAt(list, 0);
    text::Node* b = AppendAt(list, 1);
    AppendAt(list, 2, a);
    EXPECT_TRUE(list.Remove(a));
    EXPECT_FALSE(list.Remove(a));
    EXPECT_EQ(Taken(list), (std::vector{a, b}));
}

TEST(StatementList, OpeningsGoBeforeTheFirstNodeAtOrPastTheTarget) {
    StatementList list;
    text::Node* first = AppendAt(list, 0);
    text::Node* folded = AppendAt(list, 1);
    text::Node* body = AppendAt(list, 4);
    list.Remove(folded);
    // A loop from statement 1, whose first node was folded away, opens before `body`; a loop
    // from 3 opens after it there, and one from 1 again before both.
    text::Node* loopFrom1 = NewNode();
    text::Node* loopFrom3 = NewNode();
    text::Node* outerFrom1 = NewNode();
    EXPECT_TRUE(list.InsertBeforeIndex(loopFrom1, nullptr, 1));
    EXPECT_TRUE(list.InsertBeforeIndex(loopFrom3, nullptr, 3));
    EXPECT_TRUE(list.InsertBeforeIndex(outerFrom1, nullptr, 1));
    EXPECT_FALSE(list.InsertBeforeIndex(NewNode(), nullptr, 5));  // nothing at or past 5
    EXPECT_EQ(Taken(list), (std::vector{first, outerFrom1, loopFrom1, loopFrom3, body}));
}

TEST(StatementList, ASearchFromANodeStartsAtThatNode) {
    StatementList list;
    text::Node* before = AppendAt(list, 2);
    text::Node* from = AppendAt(list, 2);
    text::Node* after = AppendAt(list, 3);
    text::Node* ahead = NewNode();
    EXPECT_TRUE(list.InsertBeforeIndex(ahead, nullptr, 2));  // before `before`
    // From `from`, whose index meets the target, the opening goes right before it, after
    // what was inserted ahead of the start.
    text::Node* atFrom = NewNode();
    text::Node* pastFrom = NewNode();
    EXPECT_TRUE(list.InsertBeforeIndex(atFrom, from, 2));
    EXPECT_TRUE(list.InsertBeforeIndex(pastFrom, from, 3));
    EXPECT_EQ(Taken(list), (std::vector{ahead, before, atFrom, from, pastFrom, after}));
}

// Long functions outgrow the list's first room many times over: what was taken out, and what
// can still be, stays where it was.
TEST(StatementList, KeepsEveryEntryAsItGrows) {
    constexpr int kNodes = 3000;  // a multiple of three, so that every node 3k + 1 is taken out
    StatementList list;
    std::vector<text::Node*> nodes;
    for (int i = 0; i < kNodes; ++i) {
        nodes.push_back(AppendAt(list, i));
        if (i % 3 == 2) {
            EXPECT_TRUE(list.Remove(nodes[i - 1]));  // as a later node stands after it
        }
    }
    EXPECT_TRUE(list.Remove(nodes[3]));  // appended before the list first grew
    EXPECT_FALSE(list.Remove(nodes[1]));
    text::Node* opening = NewNode();
    EXPECT_TRUE(list.InsertBeforeIndex(opening, nullptr, 1));  // before nodes[2]: 1 is out
    std::vector<text::Node*> expected = {nodes[0], opening};
    for (int i = 2; i < kNodes; ++i)
        if (i % 3 != 1 && i != 3) expected.push_back(nodes[i]);
    EXPECT_EQ(Taken(list), expected);
}

// A taken list lies in the node pool: one too long for the room left in the pool's block, or
// for any block, keeps its nodes while later nodes and lists are made.
TEST(StatementList, ATakenListKeepsItsNodesWhileThePoolFillsOn) {
    constexpr int kPastAQuarterBlock = 40'000;  // 8 bytes a node
    constexpr int kPastABlock = 140'000;
    for (const int count : {kPastAQuarterBlock, kPastABlock}) {
        SCOPED_TRACE(count);
        StatementList list;
        std::vector<text::Node*> nodes;
        for (int i = 0; i < count; ++i) nodes.push_back(AppendAt(list, i));
        const std::span<text::Node*> taken = list.Take();
        for (int i = 0; i < count; ++i) AppendAt(list, i);
        EXPECT_EQ(Taken(list).size(), static_cast<std::size_t>(count));
        EXPECT_EQ(std::vector(taken.begin(), taken.end()), nodes);
    }
}

}  // namespace
}  // namespace morlo::decompiler
