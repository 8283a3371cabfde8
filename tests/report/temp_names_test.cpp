// The temporary files' names: made and read back, and names of other forms refused.
#include "temp_names.h"

#include <gtest/gtest.h>

namespace tarvilon {
namespace {

TEST(TempNames, TheProcessIsReadBackFromTheName) {
    EXPECT_EQ(temp_name("r.xlsx", 4242, 0), ".r.xlsx.4242.0.tmp");
    EXPECT_EQ(temp_name_process(temp_name("r.xlsx", 4242, 0)), 4242ul);
    EXPECT_EQ(temp_name_process(temp_name("отчёт.2.xlsx", 7, 12)), 7ul);
    EXPECT_EQ(temp_name_process(temp_name("", 4294967295ul, 3)), std::nullopt);  // no name
    EXPECT_EQ(temp_name_process(temp_name("r", 4294967295ul, 3)), 4294967295ul);
}

TEST(TempNames, OtherNamesAreNoTemporaryFiles) {
    for (const char* name : {
             "r.xlsx", ".r.xlsx", ".tmp", "..tmp", ".r.xlsx.tmp", ".r.xlsx.12.tmp",
             ".r.xlsx.12..tmp", ".r.xlsx..3.tmp", ".r.xlsx.1a.3.tmp", ".r.xlsx.12.3b.tmp",
             ".r.xlsx.+12.3.tmp", ".r.xlsx.12.3.TMP", "r.xlsx.12.3.tmp", "..12.3.tmp",
             ".r.xlsx.12345678901.3.tmp",  // wider than any process number
         })
        EXPECT_EQ(temp_name_process(name), std::nullopt) << name;
}

}  // namespace
}  // namespace tarvilon
