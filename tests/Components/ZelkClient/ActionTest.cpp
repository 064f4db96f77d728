/*
 * Checks how an Action stores what it is given: a newline becomes '#' in some texts and is kept in
 * others, depending on the way in. Add calls fill two maps, Fill sets code, name and group without
 * touching those maps, and Reset clears everything.
 */
#include "Platform/Win32/Win32.h"

#include "ZelkClientUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

using Action = ZelkClientUtil::Action;

// The map hands out its entries in key order, so the result shows both which keys exist and how
// they sort.
std::vector<std::wstring> KeysOf(const std::map<std::wstring, std::wstring>& map)
{
    std::vector<std::wstring> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

TEST(ActionTest, CustomDataIsNormalisedAndTheLastValueForAKeyWins)
{
    Action action;
    action.AddCustomData(L"a\nb", L"first");
    // Both key and value are normalised, and only the newline is replaced: "\r\n" becomes "\r#".
    // The key meets the earlier "a\nb" as "a#b" and replaces its value.
    action.AddCustomData(L"a#b", L"line1\r\nline2");
    action.AddCustomData(L"B", L"x");
    action.AddCustomData(L"ab", L"y");
    action.AddCustomData(L"a", L"z");

    // One entry for "a\nb" and "a#b"; keys in code-unit order: "B" before "a", "a" before "ab".
    EXPECT_EQ((std::vector<std::wstring>{L"B", L"a", L"a#b", L"ab"}), KeysOf(action.customData));
    EXPECT_EQ(L"line1\r#line2", action.customData.at(L"a#b"));
}

TEST(ActionTest, ExtensibleDataKeepsItsValueAsGivenAndTakesTheLastType)
{
    Action action;
    action.AddExtensibleData(L"k\n", kelvo::Any(7));
    // "k\n" was stored as "k#", so this replaces the number by a text; the value keeps its
    // newline.
    action.AddExtensibleData(L"k#", kelvo::Any(std::wstring(L"two\nlines")));

    ASSERT_EQ(1u, action.extensibleData.size());
    const kelvo::Any& value = action.extensibleData.at(L"k#");
    ASSERT_TRUE(value.IsType<std::wstring>());
    EXPECT_EQ(L"two\nlines", value.Cast<std::wstring>());
}

TEST(ActionTest, FillNormalisesNameAndGroupAndKeepsTheData)
{
    Action action;
    action.AddCustomData(L"key", L"value");
    action.Fill(42, L"Open\nFile", L"Menu\n");
    EXPECT_EQ(42u, action.code);
    EXPECT_EQ(L"Open#File", action.name);
    EXPECT_EQ(L"Menu#", action.group);
    EXPECT_EQ(1u, action.customData.size());

    action.Reset();
    EXPECT_TRUE(action.IsEmpty());
    EXPECT_TRUE(action.customData.empty());
    EXPECT_TRUE(action.extensibleData.empty());
}

TEST(ActionTest, FiveArgumentConstructorNormalisesOnlyNameAndGroup)
{
    // The maps are taken over as given, so their keys keep the newline that AddCustomData and
    // AddExtensibleData would replace.
    const Action action(3, L"a\nb", L"g\n", {{L"k\n", L"v\n"}}, {{L"e\n", kelvo::Any(1)}});
    EXPECT_EQ(L"a#b", action.name);
    EXPECT_EQ(L"g#", action.group);
    EXPECT_EQ(L"v\n", action.customData.at(L"k\n"));
    EXPECT_EQ(1u, action.extensibleData.count(L"e\n"));
}

TEST(ActionTest, EmptyMeansNoCodeNameOrGroupWhateverTheData)
{
    Action withData;
    withData.AddCustomData(L"k", L"v");
    withData.AddExtensibleData(L"e", kelvo::Any(1));
    EXPECT_TRUE(withData.IsEmpty());

    Action named;
    named.Fill(0, L"Open", L"");
    EXPECT_FALSE(named.IsEmpty());
    Action grouped;
    grouped.Fill(0, L"", L"File");
    EXPECT_FALSE(grouped.IsEmpty());
    Action coded;
    coded.Fill(1, L"", L"");
    EXPECT_FALSE(coded.IsEmpty());
}

}  // namespace
}  // namespace zelk
