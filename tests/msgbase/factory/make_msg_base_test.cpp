#include "msgbase/factory/make_msg_base.h"

#include <gtest/gtest.h>

#include <string>

namespace tv::msgbase {
namespace {

TEST(MakeMsgBaseTest, RefusesUnknownTypeLettersAndEmptyIdentifiers) {
  const std::string refused[] = {"", "X1C:\\BBS\\", "x1", "A", "1H", " H1", "\\MSG\\", "Z"};
  for (const std::string& id : refused) {
    const MadeMsgBase made = MakeMsgBase(id);
    EXPECT_EQ(made.status, MakeStatus::InvalidType) << '"' << id << '"';
    EXPECT_EQ(made.base, nullptr) << '"' << id << '"';
    EXPECT_EQ(made.openError, 0) << '"' << id << '"';
    EXPECT_EQ(NewBoundMsgBase(id), nullptr) << '"' << id << '"';
  }
}

}  // namespace
}  // namespace tv::msgbase
