/*
 * Exercises the Any value holder and the configuration records that a host sets for its add-ins to
 * read. Any is checked for exact type matching, independent copies and the exception a wrong cast
 * throws. The records are state shared through static functions, so their test clears them both
 * before it starts and before it ends.
 */
#include "KelvoTestSupport.h"

#include <string>
#include <typeinfo>

namespace {

using kelvo::Any;

struct Point {
    int x;
    int y;
};

TEST(AnyTest, TypedAccessAndTypeIdentity)
{
    const Any number = 42;
    EXPECT_FALSE(number.IsEmpty());
    EXPECT_TRUE(number.IsType<int>());
    // The match is on the exact type: 42 would fit a long or an unsigned, but no conversion is
    // tried.
    EXPECT_FALSE(number.IsType<long>());
    EXPECT_FALSE(number.IsType<unsigned>());
    EXPECT_EQ(typeid(int), number.GetType());
    EXPECT_EQ(42, number.Cast<int>());
    EXPECT_EQ(42, kelvo::any_cast<int>(number));

    const Any text = std::wstring(L"t\u00E9xt");
    EXPECT_TRUE(text.IsType<std::wstring>());
    EXPECT_EQ(L"t\u00E9xt", text.Cast<std::wstring>());

    Any point = Point{1, 2};
    const Any copy = point;
    // Resetting the original must not touch the copy, which still gives y = 2 below.
    point.Reset();
    EXPECT_TRUE(point.IsEmpty());
    // An empty Any reports void, so GetType can be called without checking IsEmpty first.
    EXPECT_EQ(typeid(void), point.GetType());
    ASSERT_TRUE(copy.IsType<Point>());
    EXPECT_EQ(2, copy.Cast<Point>().y);
}

TEST(AnyTest, WrongTypeThrowsBadAnyCast)
{
    const Any number = 42;
    const Any empty;
    EXPECT_THROW(number.Cast<long>(), kelvo::bad_any_cast);
    EXPECT_THROW(kelvo::any_cast<std::wstring>(number), kelvo::bad_any_cast);
    EXPECT_THROW(empty.Cast<int>(), kelvo::bad_any_cast);
    // Its type and message come from the library, and a std::bad_cast handler catches it too.
    try {
        number.Cast<double>();
        FAIL() << "no exception";
    } catch (const std::bad_cast& error) {
        EXPECT_STREQ("kelvo::bad_any_cast", error.what());
        // typeid on a reference to a polymorphic type gives the type actually thrown, so another
        // class derived from std::bad_cast would not pass.
        EXPECT_EQ(typeid(kelvo::bad_any_cast), typeid(error));
    }
}

TEST(BehaviorConfigTest, RecordsAreWhatTheHostSet)
{
    using kelvo::IBehaviorConfig;
    namespace names = kelvo::BehaviorConfigRecordNames;
    kelvo::standin::ClearConfigRecords();
    EXPECT_EQ(L"", IBehaviorConfig::GetConfigRecordValueAsString(names::ProductType));

    kelvo::standin::SetConfigRecord(names::ProductType, kelvo::ProductTypeRecordValues::FamilyEditor);
    EXPECT_EQ(L"FamilyEditor", IBehaviorConfig::GetConfigRecordValueAsString(names::ProductType));
    // Differs from the real name only in the case of its first letter: names are matched exactly,
    // and an unknown one reads as empty.
    EXPECT_EQ(L"", IBehaviorConfig::GetConfigRecordValueAsString(L"productType"));

    kelvo::standin::ClearConfigRecords();
    EXPECT_EQ(L"", IBehaviorConfig::GetConfigRecordValueAsString(names::ProductType));
}

}  // namespace
