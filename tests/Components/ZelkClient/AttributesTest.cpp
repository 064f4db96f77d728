/*
 * Checks the client's text attributes through their static accessors, and the path conversion,
 * without ever starting the client. The attributes are shared by the whole process and no test
 * puts old values back, so the defaults have to be read before the setter test runs in the same
 * process. The path test depends on no such state: it goes from input to result.
 */
#include "Platform/Win32/Win32.h"

#include "ZelkClientTestAccess.h"
#include "ZelkClientUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zelk {
namespace {

TEST(AttributesTest, StartWithTheirDefaults)
{
    EXPECT_EQ(L"AppDrav", ZelkClientTestAccess::AppName());
    EXPECT_EQ(L"B1", ZelkClientUtil::GetAppVersion());
    EXPECT_EQ(L"-108000", ZelkClientTestAccess::PidCode());
    EXPECT_EQ("", ZelkClientUtil::GetGlobalId());
    EXPECT_EQ(L"", ZelkClientUtil::GetUserAccount());
    EXPECT_EQ(L"", ZelkClientUtil::GetDeviceNum());
    EXPECT_EQ(L"", ZelkClientUtil::GetProjectId());
    EXPECT_EQ(L"", ZelkClientUtil::GetProjectName());
    EXPECT_EQ(L"", ZelkClientUtil::GetCloudTextureLibToken());
    EXPECT_EQ(L"", ZelkClientUtil::GetCloudTextureLibId());
    EXPECT_EQ(L"", ZelkClientUtil::GetCloudTextureLibProductCode());
}

TEST(AttributesTest, EachSetterStoresItsValueUnchanged)
{
    // One loop serves all the wide attributes, so a new one needs only a row in the table. The
    // global id is narrow text, does not fit these signatures and is checked after the loop.
    struct Attribute {
        const char* name;
        std::function<void(const std::wstring&)> set;
        std::function<std::wstring()> get;
    };
    const Attribute attributes[] = {
        {"account", ZelkClientUtil::SetUserAccount, ZelkClientUtil::GetUserAccount},
        {"device", ZelkClientUtil::SetDeviceNum, ZelkClientUtil::GetDeviceNum},
        {"project id", ZelkClientUtil::SetProjectId, ZelkClientUtil::GetProjectId},
        {"project name", ZelkClientUtil::SetProjectName, ZelkClientUtil::GetProjectName},
        {"token", ZelkClientUtil::SetCloudTextureLibToken, ZelkClientUtil::GetCloudTextureLibToken},
        {"library id", ZelkClientUtil::SetCloudTextureLibId, ZelkClientUtil::GetCloudTextureLibId},
        {"product code", ZelkClientUtil::SetCloudTextureLibProductCode,
         ZelkClientUtil::GetCloudTextureLibProductCode},
    };
    for (const Attribute& attribute : attributes) {
        SCOPED_TRACE(attribute.name);
        // No normalisation and no trimming: a line feed stays.
        const std::wstring value = std::wstring(attribute.name, attribute.name + 3) + L" \n\u00E9";
        // The value is the name's first three letters plus the tail: "account" stores "acc", a
        // space, a line feed and é.
        attribute.set(value);
        EXPECT_EQ(value, attribute.get());
        // Writing back what was read must change nothing; a conversion done on each store would
        // show in this second round.
        attribute.set(attribute.get());
        EXPECT_EQ(value, attribute.get());
    }
    // The last two bytes are é in UTF-8 and must come back byte for byte.
    ZelkClientUtil::SetGlobalId("gid\n\xC3\xA9");
    EXPECT_EQ("gid\n\xC3\xA9", ZelkClientUtil::GetGlobalId());
}

TEST(ConvertPathSlashTest, TurnsSeparatorsIntoSingleSlashesWithoutATrailingOne)
{
    // Runs of either separator, mixed or not, become one slash, even at the start of a share path.
    // A path of separators alone ends up empty, while dot segments and quotes stay.
    const struct {
        const wchar_t* input;
        const wchar_t* expected;
    } cases[] = {
        {L"", L""},
        {L"/", L""},
        {L"\\", L""},
        {L"file.log", L"file.log"},
        {L"C:\\Users\\me\\log.txt", L"C:/Users/me/log.txt"},
        {L"C:\\logs\\\\", L"C:/logs"},
        {L"\\\\server\\share\\x", L"/server/share/x"},
        {L"a/\\/b//c", L"a/b/c"},
        {L"./a/../b/", L"./a/../b"},
        {L"a\\\"quoted\"\\", L"a/\"quoted\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\"");
        EXPECT_EQ(c.expected, ZelkClientTestAccess::ConvertPathSlash(c.input));
    }
}

}  // namespace
}  // namespace zelk
